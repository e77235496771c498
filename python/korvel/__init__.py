"""Korvel's exact binomial pricer for numpy arrays and pandas books.

The same inputs, units, defaults, values and messages as korvel-price:
prices and Greeks of European and American calls and puts, implied
volatilities, and books priced row by row. A row that fails never raises:
its numbers are NaN and its message is in ``error``.
"""

import difflib as _difflib
import os as _os

import numpy as _np

from . import _korvel
from ._version import __version__

__all__ = ["price", "implied", "price_frame", "implied_frame", "__version__"]

_FIELDS = _korvel.FIELDS
_WORDS = ("approx", "option", "style")
_NUMBERS = ("spot", "strike", "maturity", "rate", "vol", "dividend", "periods", "implied")


def _help_text():
    try:
        with open(_os.path.join(_os.path.dirname(__file__), "_help.txt"), encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def _text_column(name, array, nan_is_empty):
    """Codes into the distinct texts of an array of texts or objects."""
    flat = array.reshape(-1)
    texts, codes = [], _np.empty(flat.shape, dtype=_np.int32)
    index = {}
    for i, value in enumerate(flat):
        if value is None or (isinstance(value, float) and value != value and nan_is_empty):
            codes[i] = -1
            continue
        if isinstance(value, bytes):
            value = value.decode("utf-8", "replace")
        if isinstance(value, (bool, _np.bool_)):
            text = "1" if value else "0"
        elif isinstance(value, (int, _np.integer)):
            text = str(int(value))
        elif isinstance(value, (float, _np.floating)):
            text = repr(float(value))
        elif isinstance(value, str):
            text = value
        else:
            raise TypeError(f"{name}: takes numbers or texts, not {type(value).__name__}")
        # An empty cell is an input not given, as in a CSV book.
        if text == "" and nan_is_empty:
            codes[i] = -1
            continue
        code = index.get(text)
        if code is None:
            code = index[text] = len(texts)
            texts.append(text)
        codes[i] = code
    return codes.reshape(array.shape), texts


def _column(name, value, nan_is_empty):
    """An input as (array, column builder): numbers as float64 without a copy
    where the array already is one, texts by code."""
    array = _np.asarray(value)
    kind = array.dtype.kind
    if kind in "biuf":
        if kind == "b":
            array = array.astype(_np.float64)
        return "numbers", _np.asarray(array, dtype=_np.float64)
    if kind in "USO":
        if kind == "S":
            array = array.astype(object)
        return "texts", _text_column(name, array, nan_is_empty)
    raise TypeError(f"{name}: takes numbers or texts, not {array.dtype}")


def _default_text(name, value):
    if value is None:
        return None
    if name == "days":
        if isinstance(value, (bool, _np.bool_)):
            return "1" if value else "0"
    if isinstance(value, str):
        return value
    if isinstance(value, (bool, _np.bool_)):
        return "1" if value else "0"
    if isinstance(value, (int, _np.integer)):
        return str(int(value))
    if isinstance(value, (float, _np.floating)):
        return float(value)
    raise TypeError(f"{name}: takes a number or a text, not {type(value).__name__}")


def _threads(threads):
    if threads is None:
        return max(_os.cpu_count() or 1, 1)
    if isinstance(threads, bool) or not isinstance(threads, (int, _np.integer)):
        raise TypeError("threads: takes a count")
    if not 1 <= threads <= 4096:
        raise ValueError(f"threads: {threads} is not in 1 to 4096")
    return int(threads)


def _max_periods(max_periods):
    if isinstance(max_periods, bool) or not isinstance(max_periods, (int, _np.integer)):
        raise TypeError("max_periods: takes a count")
    if not 1 <= max_periods <= 2**31 - 1:
        raise ValueError(f"max_periods: {max_periods} is not in 1 to 2147483647")
    return int(max_periods)


def _run(inputs, words, implied, greeks, max_periods, threads):
    """Prices the broadcast inputs (name -> value) with the run's words."""
    max_periods = _max_periods(max_periods)
    threads = _threads(threads)
    # The window's defaults, as korvel-price starts from them.
    defaults = list(_korvel.DEFAULTS)
    for name, value in words.items():
        if value is None:
            continue
        if not isinstance(value, str):
            inputs[name] = value
            continue
        _korvel.check_word(_FIELDS.index(name), value)
        defaults[_FIELDS.index(name)] = value

    # A single number is the run's own text, as a command-line option is;
    # arrays are columns.
    for name in list(inputs):
        value = inputs[name]
        if isinstance(value, (bool, _np.bool_)):
            defaults[_FIELDS.index(name)] = "1" if value else "0"
        elif isinstance(value, (int, _np.integer)):
            defaults[_FIELDS.index(name)] = str(int(value))
        elif isinstance(value, (float, _np.floating)):
            defaults[_FIELDS.index(name)] = float(value)
        else:
            continue
        del inputs[name]
    columns = {name: _column(name, value, False) for name, value in inputs.items()}
    for name in _WORDS:
        if name in columns and columns[name][0] == "texts":
            codes, texts = columns[name][1]
            for text in texts:
                _korvel.check_word(_FIELDS.index(name), text)
            if any((codes < 0).reshape(-1)):
                raise ValueError(f"{name}: no value")
    arrays = {n: c[1] if c[0] == "numbers" else c[1][0] for n, c in columns.items()}
    shape = _np.broadcast_shapes(*(a.shape for a in arrays.values()))
    specs = [None] * len(_FIELDS)
    for name, (kind, data) in columns.items():
        view = _np.broadcast_to(arrays[name], shape)
        specs[_FIELDS.index(name)] = (kind, view) if kind == "numbers" else (kind, view, data[1])
    has = lambda name: name in columns or defaults[_FIELDS.index(name)] is not None  # noqa: E731
    names, out, failed, messages = _korvel.value(
        specs, defaults, list(shape), implied, greeks, has("option"), has("style"), max_periods,
        threads, False)
    error = _np.full(out.shape[1], None, dtype=object)
    if len(failed):
        error[failed] = messages
    result = {name: out[k].reshape(shape) for k, name in enumerate(names)}
    result["error"] = error.reshape(shape)
    if shape == ():
        result = {k: (v.item() if k == "error" else float(v)) for k, v in result.items()}
    return result


def price(spot=20, strike=20, maturity=0.25, *, days=False, rate=5, vol=30, dividend=5,
          periods=32, approx="ud", greeks=False, option=None, style=None, max_periods=100000,
          threads=None):
    inputs = dict(spot=spot, strike=strike, maturity=maturity, days=days, rate=rate, vol=vol,
                  dividend=dividend, periods=periods)
    return _run(inputs, dict(approx=approx, option=option, style=style), False, bool(greeks),
                max_periods, threads)


def implied(price, option, style, *, spot=20, strike=20, maturity=0.25, days=False, rate=5,
            dividend=5, periods=32, approx="ud", greeks=False, max_periods=100000,
            threads=None):
    if option is None or style is None:
        raise ValueError("an implied volatility needs option and style")
    inputs = dict(spot=spot, strike=strike, maturity=maturity, days=days, rate=rate,
                  dividend=dividend, periods=periods, implied=price)
    return _run(inputs, dict(approx=approx, option=option, style=style), True, bool(greeks),
                max_periods, threads)


_FRAME_OPTIONS = ("greeks", "max_periods", "threads")


def _frame(df, defaults, need_implied):
    import pandas as pd

    for name in defaults:
        if name not in _FIELDS and name not in _FRAME_OPTIONS:
            near = _difflib.get_close_matches(name, _FIELDS + _FRAME_OPTIONS, 1)
            hint = f" (did you mean {near[0]!r}?)" if near else ""
            raise TypeError(f"unexpected keyword argument {name!r}{hint}")
    greeks = bool(defaults.pop("greeks", False))
    max_periods = _max_periods(defaults.pop("max_periods", _korvel.DEFAULT_MAX_PERIODS))
    threads = _threads(defaults.pop("threads", None))
    for name in df.columns:
        if name not in _FIELDS:
            raise ValueError(f"unknown column {name!r} in the book")
    if len(set(df.columns)) != len(df.columns):
        raise ValueError("a column appears twice in the book")

    # The run's texts: the window's defaults, then the keywords, checked as
    # korvel-price checks its command line.
    texts = list(_korvel.DEFAULTS)
    for name, value in defaults.items():
        texts[_FIELDS.index(name)] = _default_text(name, value)
    _korvel.check_defaults(texts, max_periods)
    has = lambda name: name in df.columns or texts[_FIELDS.index(name)] is not None  # noqa: E731
    implied = has("implied")
    if need_implied and not implied:
        raise ValueError("an implied volatility needs an implied column or keyword")
    if implied and not (has("option") and has("style")):
        raise ValueError(
            "an implied volatility needs option and style, as keywords or columns")

    rows = len(df)
    specs = [None] * len(_FIELDS)
    for name in df.columns:
        values = df[name].to_numpy()
        kind, data = _column(name, values, True)
        if kind == "numbers":
            specs[_FIELDS.index(name)] = (kind, data.reshape(rows))
        else:
            specs[_FIELDS.index(name)] = (kind, data[0].reshape(rows), data[1])
    names, out, failed, messages = _korvel.value(
        specs, texts, [rows], implied, greeks, has("option"), has("style"), max_periods,
        threads, True)

    # The inputs echoed as korvel-price echoes them: the cell, or the run's
    # value for an empty cell or a missing column.
    echoed = [n for n in ("spot", "strike", "maturity", "days", "rate", "vol", "dividend",
                          "periods", "approx")]
    if implied:
        echoed.append("implied")
    if implied or has("option"):
        echoed.append("option")
    if implied or has("style"):
        echoed.append("style")
    columns = {}
    for name in echoed:
        text = texts[_FIELDS.index(name)]
        fill = text
        if name in _NUMBERS or name == "days":
            if isinstance(text, str):
                try:
                    fill = int(text) if name in ("periods", "days") else float(text)
                except ValueError:
                    fill = text
        if name in df.columns:
            column = df[name]
            if fill is not None:
                column = column.where(column.notna() & (column != ""), fill)
            columns[name] = column.to_numpy()
        else:
            columns[name] = _np.full(rows, fill if fill is not None else None,
                                     dtype=object if isinstance(fill, str) or fill is None
                                     else None)
    # A row whose every cell is empty would take every default: korvel-price
    # refuses it as "the row is empty", and so does a frame.
    blank = _np.zeros(rows, dtype=bool)
    if len(df.columns):
        blank = (df.isna() | df.eq("")).all(axis=1).to_numpy()
    if blank.any():
        out[:, blank] = _np.nan
    for k, name in enumerate(names):
        columns[name] = out[k]
    error = _np.full(rows, None, dtype=object)
    if len(failed):
        error[failed] = messages
    error[blank] = "the row is empty"
    columns["error"] = error
    return pd.DataFrame(columns, index=df.index)


def price_frame(df, **defaults):
    return _frame(df, dict(defaults), False)


def implied_frame(df, **defaults):
    return _frame(df, dict(defaults), True)


_HELP = _help_text()
price.__doc__ = f"""Prices options as korvel-price does.

korvel.price(spot=20, strike=20, maturity=0.25, *, days=False, rate=5, vol=30,
             dividend=5, periods=32, approx="ud", greeks=False, option=None,
             style=None, max_periods=100000, threads=None) -> dict

Every input is a scalar or an array-like (numpy arrays of any numeric dtype,
strided views, pandas Series), broadcast by numpy's rules. The result maps the
columns of `korvel-price --format csv` (european_call, european_put,
american_call, american_put, with greeks=True each with its _delta, _gamma,
_theta, _vega and _rho) to float64 arrays of the broadcast shape, and "error"
to an object array holding None or the row's message. With only scalars, the
values are floats and "error" a str or None. A row that fails has NaN in its
numbers: it never raises. option and style as a single text choose the
columns, as --option and --style do. threads: the threads that value the rows
(default: the cores). Units and definitions, from korvel-price --help:

{_HELP}"""
implied.__doc__ = f"""Finds implied volatilities as korvel-price --implied does.

korvel.implied(price, option, style, *, spot=20, strike=20, maturity=0.25,
               days=False, rate=5, dividend=5, periods=32, approx="ud",
               greeks=False, max_periods=100000, threads=None) -> dict

The result holds "implied_vol" (in % a year) and, with greeks=True, the
option's price and Greeks at that volatility, plus "error", as price() does.

{_HELP}"""
price_frame.__doc__ = f"""Prices a book as korvel-price --batch --format csv does.

korvel.price_frame(df, **defaults) -> pandas.DataFrame

The columns of df are the book's columns (spot, strike, maturity, days,
rate, vol, dividend, periods, approx, implied, option, style); the keywords
are the command line's values for missing columns and empty (NaN or None)
cells, plus greeks, max_periods and threads. The result has the columns and
values of korvel-price's CSV output for the book, with the frame's index.

{_HELP}"""
implied_frame.__doc__ = """Finds the implied volatilities of a book: price_frame with an implied
column (or keyword), which an option and a style must come with."""
