from typing import Any, Dict, Literal, Optional, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Numbers = Union[float, int, npt.ArrayLike]
_Result = Dict[str, Any]

def price(
    spot: _Numbers = ...,
    strike: _Numbers = ...,
    maturity: _Numbers = ...,
    *,
    days: Union[bool, npt.ArrayLike] = ...,
    rate: _Numbers = ...,
    vol: _Numbers = ...,
    dividend: _Numbers = ...,
    periods: _Numbers = ...,
    approx: Union[Literal["ud", "half"], npt.ArrayLike] = ...,
    greeks: bool = ...,
    option: Union[None, Literal["call", "put"], npt.ArrayLike] = ...,
    style: Union[None, Literal["european", "american"], npt.ArrayLike] = ...,
    max_periods: int = ...,
    threads: Optional[int] = ...,
) -> _Result: ...
def implied(
    price: _Numbers,
    option: Union[Literal["call", "put"], npt.ArrayLike],
    style: Union[Literal["european", "american"], npt.ArrayLike],
    *,
    spot: _Numbers = ...,
    strike: _Numbers = ...,
    maturity: _Numbers = ...,
    days: Union[bool, npt.ArrayLike] = ...,
    rate: _Numbers = ...,
    dividend: _Numbers = ...,
    periods: _Numbers = ...,
    approx: Union[Literal["ud", "half"], npt.ArrayLike] = ...,
    greeks: bool = ...,
    max_periods: int = ...,
    threads: Optional[int] = ...,
) -> _Result: ...
def price_frame(df: Any, **defaults: Any) -> Any: ...
def implied_frame(df: Any, **defaults: Any) -> Any: ...
