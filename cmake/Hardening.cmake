# The usual hardening of distributed programs: checked string and memory
# functions, stack protection, and relocations read-only and bound at start.
# None of it touches floating-point semantics. The checked functions need an
# optimised build; a compiler that fortifies by default is overridden, not
# warned about.
target_compile_options(korvel_options INTERFACE
  -fstack-protector-strong -fstack-clash-protection -fcf-protection
  $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
target_link_options(korvel_options INTERFACE -Wl,-z,relro -Wl,-z,now)
