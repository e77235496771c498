"""The korvel package against korvel-price, and its manners as a native
module. Run by CTest with PYTHONPATH at the build's python/ folder."""

import _thread
import io
import os
import subprocess
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import korvel

KORVEL_PRICE = os.environ.get("KORVEL_PRICE", "korvel-price")

# A book of every kind of row: both approximations, years and days, rows that
# take the run's values, and rows that fail on a text, a range, a limit or a
# value that is not finite.
BOOK = """\
spot,strike,maturity,days,rate,vol,dividend,periods,approx
20,20,0.25,0,5,30,5,32,ud
20.1,19.7,0.3,0,5.1,30.1,0.7,50,half
37.3,40,63,1,3.3,22.2,1.1,40,ud
,,,,,,,,
1e-3,1e3,10,0,-1.5,0.1,0,64,half
100,90,0.5,0,5,abc,0,32,ud
-1,20,0.25,0,5,30,5,32,ud
20,20,0.25,2,5,30,5,32,ud
20,20,0.25,0,5,30,5,5000,ud
20,20,0.25,0,5,30,5,32.5,ud
20,20,0.25,0,5,30,5,32,up
1e400,20,0.25,0,5,30,5,32,ud
"""

IMPLIED_BOOK = """\
spot,strike,maturity,implied,option,style,periods
20,20,0.25,1.3,call,european,64
20,22,0.5,2.5,put,american,64
20,20,0.25,50,call,american,64
20,20,0.25,,put,european,64
20,20,0.25,1.1,put,,64
"""


def run_batch(book, *args):
    done = subprocess.run([KORVEL_PRICE, "--batch", "-", "--format", "csv", "--quiet", *args],
                          input=book, capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    return read_csv(done.stdout)


def read_csv(text):
    return pd.read_csv(io.StringIO(text), float_precision="round_trip",
                       keep_default_na=False, na_values=[""])


def assert_same_frame(ours, theirs):
    assert list(ours.columns) == list(theirs.columns)
    for name in theirs.columns:
        a, b = ours[name].to_numpy(), theirs[name].to_numpy()
        if theirs[name].dtype.kind == "f" and ours[name].dtype.kind == "f":
            # Bit for bit, NaN where korvel-price leaves the cell empty.
            assert np.array_equal(a.view(np.int64), b.view(np.int64)) or (
                np.array_equal(np.isnan(a), np.isnan(b))
                and np.array_equal(a[~np.isnan(a)].view(np.int64),
                                   b[~np.isnan(b)].view(np.int64))), name
        else:
            assert [cell(x) for x in a] == [cell(x) for x in b], name


def cell(value):
    """An echoed or error cell as CSV would read it back."""
    if value is None or (isinstance(value, float) and value != value):
        return None
    try:
        return float(value)
    except (TypeError, ValueError):
        return str(value)


@pytest.mark.parametrize("book,options,defaults", [
    (BOOK, [], {}),
    (BOOK, ["--greeks", "--max-periods", "1000"], {"greeks": True, "max_periods": 1000}),
    (BOOK, ["--option", "put", "--vol", "25.5", "--days"],
     {"option": "put", "vol": 25.5, "days": True}),
    (IMPLIED_BOOK, [], {}),
    (IMPLIED_BOOK, ["--greeks", "--style", "european"], {"greeks": True, "style": "european"}),
], ids=["prices", "greeks", "options", "implied", "implied-greeks"])
def test_frames_are_korvel_price_bit_for_bit(book, options, defaults):
    theirs = run_batch(book, *options)
    df = read_csv(book)
    ours = korvel.price_frame(df, **defaults)
    assert_same_frame(ours, theirs)
    assert ours["error"].notna().sum() == theirs["error"].notna().sum()


def test_numbers_read_as_korvel_price_reads_their_text():
    # 30.1 % and 0.3 years are not doubles: korvel-price reads their texts at
    # extended precision, and a number from Python must give the same bits.
    rng = np.random.default_rng(7)
    spot = np.round(rng.uniform(5, 50, 40), 2)
    vol = np.round(rng.uniform(5, 80, 40), 1)
    rate = np.round(rng.uniform(-1, 9, 40), 3)
    maturity = np.round(rng.uniform(1, 500, 40), 1)
    ours = korvel.price(spot, 20.3, maturity, days=True, rate=rate, vol=vol, dividend=1.7,
                        periods=40, greeks=True)
    book = pd.DataFrame({"spot": spot, "maturity": maturity, "rate": rate, "vol": vol})
    theirs = run_batch(book.to_csv(index=False), "--strike", "20.3", "--days", "--dividend",
                       "1.7", "--periods", "40", "--greeks")
    for name, values in ours.items():
        if name != "error":
            assert np.array_equal(values.view(np.int64),
                                  theirs[name].to_numpy().view(np.int64)), name


@pytest.mark.parametrize("field,value,text", [
    ("spot", 0.1 + 0.2, "0.30000000000000004"),
    ("vol", 1 / 3, "0.3333333333333333"),
    ("rate", -0.0, "-0"),
    ("dividend", 5e-324, "5e-324"),
    ("spot", 2.2250738585072014e-308, "2.2250738585072014e-308"),
    ("spot", 1.7976931348623157e308, "1.7976931348623157e+308"),
    ("vol", 1e300, "1e+300"),
    ("maturity", 63.7, "63.7"),
    ("periods", 1e20, "1e+20"),
    ("days", 0.5, "0.5"),
    ("rate", np.nan, "nan"),
    ("strike", -np.inf, "-inf"),
])
def test_a_number_gives_what_its_shortest_text_gives(field, value, text):
    # Long shortest texts, a signed zero, subnormals, huge values, days and
    # numbers that fail: the bits and the message korvel-price gives for the
    # text that reads back to the number.
    days = ["--days"] if field == "maturity" else []
    other = 1 if field == "days" else 20
    inputs = {field: np.array([value, other], dtype=np.float64)}
    if days:
        inputs["days"] = True
    ours = korvel.price(**inputs, greeks=True)
    theirs = run_batch(f"{field}\n{text}\n{other}\n", "--greeks", *days)
    for name, values in ours.items():
        if name == "error":
            assert [cell(x) for x in values] == [cell(x) for x in theirs[name]]
        else:
            assert np.array_equal(values.view(np.int64),
                                  theirs[name].to_numpy().view(np.int64)), name


def test_implied_meets_the_price():
    found = korvel.implied(np.array([1.3, 2.5]), "put", "american", strike=21, greeks=True)
    assert list(found) == ["implied_vol", "american_put", "american_put_delta",
                           "american_put_gamma", "american_put_theta", "american_put_vega",
                           "american_put_rho", "error"]
    assert np.allclose(found["american_put"], [1.3, 2.5], rtol=1e-10)
    back = korvel.price(strike=21, vol=found["implied_vol"], option="put", style="american")
    assert np.allclose(back["american_put"], [1.3, 2.5], rtol=1e-10)


def test_broadcasting_and_shapes():
    spot = np.array([[18.0], [20.0], [22.0]])
    strike = np.array([19.0, 20.0, 21.0, 22.0])
    grid = korvel.price(spot, strike, greeks=True)
    assert grid["american_put"].shape == (3, 4) and grid["error"].shape == (3, 4)
    for i in range(3):
        for k in range(4):
            one = korvel.price(float(spot[i, 0]), float(strike[k]), greeks=True)
            for name, value in one.items():
                assert grid[name][i, k] == value or (grid[name][i, k] is value), name
    # Only scalars: floats and a str or None.
    single = korvel.price()
    assert isinstance(single["european_call"], float) and single["error"] is None
    # Empty arrays give empty results.
    empty = korvel.price(np.zeros((0, 3)))
    assert empty["american_call"].shape == (0, 3) and empty["error"].shape == (0, 3)
    with pytest.raises(ValueError):
        korvel.price(np.ones(3), np.ones(4))


def test_dtypes_strides_and_series():
    base = np.arange(10, 40, dtype=np.float64)
    expected = korvel.price(base[::3], vol=25)["american_put"]
    forms = [
        base.astype(np.int32)[::3],
        base.astype(np.float32)[::3],
        base.astype(np.uint16)[::3],
        base[::3].copy(),
        np.ascontiguousarray(np.stack([base, base]).T)[::3, 1],
        pd.Series(base[::3], index=range(100, 110)),
    ]
    for form in forms:
        got = korvel.price(form, vol=25)["american_put"]
        assert np.array_equal(got, expected), type(form)
    # A transposed (Fortran-ordered) grid comes out in its own shape.
    grid = np.arange(10.0, 16.0).reshape(2, 3)
    assert np.array_equal(korvel.price(grid.T)["european_put"],
                          korvel.price(grid)["european_put"].T)


@pytest.mark.parametrize("value,message", [
    (np.nan, "spot: 'nan' is not a valid floating point value"),
    (np.inf, "spot: 'inf' is not a valid floating point value"),
    (-np.inf, "spot: '-inf' is not a valid floating point value"),
    (0.0, "spot: '0' is out of range: it takes a finite number above 0"),
])
def test_rows_that_fail_never_raise(value, message):
    result = korvel.price(np.array([20.0, value, 21.0]))
    assert list(result["error"]) == [None, message, None]
    assert np.isnan(result["european_call"][1])
    assert not np.isnan(result["european_call"][[0, 2]]).any()
    # A single number is the run's text, and fails the same way.
    single = korvel.price(value)
    assert single["error"] == message and np.isnan(single["american_put"])


def test_argument_errors():
    with pytest.raises(TypeError):
        korvel.price(sopt=20)
    with pytest.raises(ValueError, match="approx: 'uud' is not ud or half"):
        korvel.price(approx="uud")
    with pytest.raises(ValueError, match="option: 'calls' is not call or put"):
        korvel.price(option=np.array(["call", "calls"]))
    with pytest.raises(TypeError, match="did you mean 'spot'"):
        korvel.price_frame(pd.DataFrame({"spot": [20.0]}), sopt=20)
    with pytest.raises(ValueError, match="unknown column 'spt'"):
        korvel.price_frame(pd.DataFrame({"spt": [20.0]}))
    with pytest.raises(ValueError, match="vol: '-1' is out of range"):
        korvel.price_frame(pd.DataFrame({"spot": [20.0]}), vol=-1)
    with pytest.raises(ValueError, match="needs option and style"):
        korvel.implied_frame(pd.DataFrame({"implied": [1.0]}), option="put")
    with pytest.raises(TypeError):
        korvel.price(np.array([1 + 2j]))


def test_help_version_and_stubs():
    help_text = subprocess.run([KORVEL_PRICE, "--help"], capture_output=True,
                               text=True).stdout
    assert help_text and help_text in korvel.price.__doc__
    version = subprocess.run([KORVEL_PRICE, "--version"], capture_output=True,
                             text=True).stdout.split()[-1]
    assert korvel.__version__ == version
    folder = os.path.dirname(korvel.__file__)
    assert os.path.exists(os.path.join(folder, "py.typed"))
    assert os.path.exists(os.path.join(folder, "__init__.pyi"))


# Rows long enough that a call takes seconds on one thread.
LONG = dict(spot=np.linspace(15, 25, 400), periods=4000, style="american", option="put",
            threads=1)


def test_the_gil_is_released_while_pricing():
    counted = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counted[0] += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        korvel.price(**dict(LONG, spot=LONG["spot"][:40]))
    finally:
        stop.set()
        counter.join()
    assert counted[0] > 20


def test_ctrl_c_stops_a_long_call():
    timer = threading.Timer(0.3, _thread.interrupt_main)
    start = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            korvel.price(**LONG)
    finally:
        timer.cancel()
    assert time.monotonic() - start < 0.3 + 0.5
    # The module still works after the interrupt.
    assert korvel.price()["error"] is None


def test_threads_give_the_same_bits():
    rng = np.random.default_rng(3)
    spot = rng.uniform(10, 30, 300)
    one = korvel.price(spot, periods=50, threads=1, greeks=True)
    two = korvel.price(spot, periods=50, threads=2, greeks=True)
    for name in one:
        if name != "error":
            assert np.array_equal(one[name].view(np.int64), two[name].view(np.int64))


# distributed 2022.12 on Debian's tornado warns of its own event loop use.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_dask_cluster_gives_the_same_frame():
    dd = pytest.importorskip("dask.dataframe")
    distributed = pytest.importorskip("distributed")
    import korvel.dask

    df = read_csv(BOOK)
    expected = korvel.price_frame(df, greeks=True)
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        ddf = dd.from_pandas(df, npartitions=3)
        got = korvel.dask.price_frame(ddf, greeks=True).compute()
    assert_same_frame(got, expected)


def test_make_install_puts_it_where_python_finds_it(tmp_path):
    build = os.environ.get("KORVEL_BUILD")
    if not build:
        pytest.skip("KORVEL_BUILD names no build")
    # The package's own install rules, as make install runs them.
    subprocess.run(["cmake", "--install", build, "--prefix", str(tmp_path), "--component",
                    "python"], check=True, capture_output=True)
    site = tmp_path / "lib" / "python3" / "dist-packages"
    env = dict(os.environ, PYTHONPATH=str(site))
    done = subprocess.run([sys.executable, "-c", "import korvel; print(korvel.__file__); "
                           "print(korvel.price()['european_call'])"],
                          env=env, capture_output=True, text=True, cwd=tmp_path, check=True)
    assert done.stdout.startswith(str(site))
