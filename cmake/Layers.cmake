# The program's folders and what each may include besides itself (read by
# CheckLayers.cmake, and by the build, which runs it). The core's folders point
# down only: platform at the bottom, pricing and numeric on it, plot on them.
set(korvel_core_folders platform pricing numeric plot)
set(korvel_may_platform)
set(korvel_may_numeric platform)
set(korvel_may_pricing platform)
set(korvel_may_plot pricing numeric platform)
set(korvel_may_rows ${korvel_core_folders})
set(korvel_may_cli ${korvel_core_folders} rows)
set(korvel_may_python ${korvel_core_folders} rows)
set(korvel_may_ui ${korvel_core_folders})
# What the tests and the fuzz targets share; never a test's own header.
set(korvel_may_tests/support ${korvel_core_folders})
set(korvel_may_fuzz ${korvel_core_folders} rows cli tests/support)
set(korvel_may_bench ${korvel_core_folders} rows cli ui)
set(korvel_may_tools/screenshots ${korvel_core_folders} ui)
# Each test folder takes what its folder may, the folder itself and the
# shared support.
foreach(folder platform numeric pricing plot rows cli ui)
  set(korvel_may_tests/${folder} ${folder} ${korvel_may_${folder}} tests/support)
endforeach()
set(korvel_may_tests/fuzz ${korvel_may_fuzz})

set(korvel_layer_folders platform numeric pricing plot rows cli python ui fuzz bench tools/screenshots
  tests/support tests/platform tests/numeric tests/pricing tests/plot tests/cli tests/ui tests/fuzz)
