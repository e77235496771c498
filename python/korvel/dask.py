"""Books priced partition by partition on Dask's active scheduler.

Each row is valued alone with exact arithmetic and nothing is reduced across
rows, so a cluster gives the same bits as one process.
"""

import korvel as _korvel


def _meta(ddf, function, defaults):
    return function(ddf._meta, **defaults)


def price_frame(ddf, **defaults):
    """korvel.price_frame on each partition of a dask.dataframe.DataFrame."""
    meta = _meta(ddf, _korvel.price_frame, defaults)
    return ddf.map_partitions(_korvel.price_frame, meta=meta, **defaults)


def implied_frame(ddf, **defaults):
    """korvel.implied_frame on each partition of a dask.dataframe.DataFrame."""
    meta = _meta(ddf, _korvel.implied_frame, defaults)
    return ddf.map_partitions(_korvel.implied_frame, meta=meta, **defaults)
