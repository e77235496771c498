#!/usr/bin/python3
"""100,000 American puts at 100 periods from numpy: korvel on one and two
threads, against the same rows priced as a QuantLib-Python user writes them
and against korvel-price --batch. Run by make bench with Debian's python3:

    /usr/bin/python3 bench/PythonBench.py build-release

Prints the median wall time of each, per option too, and the ratios.
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np


def cpu_seconds():
    """This process's and its finished children's processor time: on a
    shared, busy machine a steadier measure than the wall clock."""
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


CPU = {}


def median_seconds(run, repetitions, name=None):
    times, cpu = [], []
    for _ in range(repetitions):
        start, start_cpu = time.perf_counter(), cpu_seconds()
        run()
        times.append(time.perf_counter() - start)
        cpu.append(cpu_seconds() - start_cpu)
    if name:
        CPU[name] = statistics.median(cpu)
    return statistics.median(times)


def quantlib_prices(spot, strike, vol, maturity_days, rate, dividend):
    """Per row a VanillaOption with an AmericanExercise and a CRR binomial
    engine of 100 steps on a Black-Scholes-Merton process of the row's
    quotes; quotes, curves, process and engine are shared by the rows."""
    import QuantLib as ql

    today = ql.Date(15, ql.June, 2026)
    ql.Settings.instance().evaluationDate = today
    counter = ql.Actual365Fixed()
    spot_quote = ql.SimpleQuote(float(spot[0]))
    vol_quote = ql.SimpleQuote(float(vol[0]))
    rate_curve = ql.FlatForward(today, ql.QuoteHandle(ql.SimpleQuote(rate)), counter,
                                ql.Continuous)
    dividend_curve = ql.FlatForward(today, ql.QuoteHandle(ql.SimpleQuote(dividend)), counter,
                                    ql.Continuous)
    vol_surface = ql.BlackConstantVol(today, ql.NullCalendar(), ql.QuoteHandle(vol_quote),
                                      counter)
    process = ql.BlackScholesMertonProcess(ql.QuoteHandle(spot_quote),
                                           ql.YieldTermStructureHandle(dividend_curve),
                                           ql.YieldTermStructureHandle(rate_curve),
                                           ql.BlackVolTermStructureHandle(vol_surface))
    engine = ql.BinomialVanillaEngine(process, "crr", 100)
    exercise = ql.AmericanExercise(today, today + maturity_days)
    out = np.empty(len(spot))
    for i in range(len(spot)):
        spot_quote.setValue(float(spot[i]))
        vol_quote.setValue(float(vol[i]))
        option = ql.VanillaOption(ql.PlainVanillaPayoff(ql.Option.Put, float(strike[i])),
                                  exercise)
        option.setPricingEngine(engine)
        out[i] = option.NPV()
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="the build folder (build-release)")
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--quantlib-rows", type=int, default=10_000,
                        help="rows QuantLib prices (it takes about 0.4 ms a row)")
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import korvel

    rng = np.random.default_rng(2026)
    spot = np.round(rng.uniform(80, 120, args.rows), 2)
    strike = np.round(rng.uniform(80, 120, args.rows), 2)
    vol = np.round(rng.uniform(10, 50, args.rows), 2)
    common = dict(maturity=0.5, rate=5, dividend=2, periods=100, option="put",
                  style="american")

    # The machine is shared: its load says how far two threads can scale.
    load_before = os.getloadavg()
    results = {}
    for threads in (1, 2):
        name = f"korvel numpy, {threads} thread(s)"
        results[name] = median_seconds(
            lambda: korvel.price(spot, strike, vol=vol, threads=threads, **common),
            args.repetitions, name) / args.rows
    with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as book:
        book.write("spot,strike,vol\n")
        for s, k, v in zip(spot, strike, vol):
            book.write(f"{s!r},{k!r},{v!r}\n")
    price_program = os.path.join(args.build, "cli", "korvel-price")
    try:
        for threads in (1, 2):
            command = [price_program, "--batch", book.name, "--quiet", "--threads",
                       str(threads), "--maturity", "0.5", "--rate", "5", "--dividend", "2",
                       "--periods", "100", "--option", "put", "--style", "american"]
            name = f"korvel-price --batch, {threads} thread(s)"
            results[name] = median_seconds(
                lambda: subprocess.run(command, stdout=subprocess.DEVNULL, check=True),
                args.repetitions, name) / args.rows
    finally:
        os.unlink(book.name)
    try:
        n = min(args.quantlib_rows, args.rows)
        results["QuantLib-Python"] = median_seconds(
            lambda: quantlib_prices(spot[:n], strike[:n], vol[:n] / 100, 182, 0.05, 0.02),
            max(1, min(args.repetitions, 3)), "QuantLib-Python") / n
        CPU["QuantLib-Python"] *= args.rows / n
    except ImportError:
        print("QuantLib-Python is not installed (make setup-bench installs it)")

    load_after = os.getloadavg()
    print(f"{args.rows} American puts at 100 periods; medians per option, wall and processor:")
    print(f"  load average (1, 5, 15 min) before {load_before[0]:.2f} {load_before[1]:.2f} "
          f"{load_before[2]:.2f}, after {load_after[0]:.2f} {load_after[1]:.2f} "
          f"{load_after[2]:.2f}")
    for name, seconds in results.items():
        print(f"  {name:36} {seconds * 1e6:9.2f} us  {CPU[name] / args.rows * 1e6:9.2f} us cpu")
    one = results["korvel numpy, 1 thread(s)"]
    if "QuantLib-Python" in results:
        print(f"  QuantLib-Python / korvel (1 thread): {results['QuantLib-Python'] / one:.0f}x")
    print(f"  korvel-price --batch / korvel (1 thread): "
          f"{results['korvel-price --batch, 1 thread(s)'] / one:.2f}x")
    print(f"  korvel 2 threads / 1 thread: {results['korvel numpy, 2 thread(s)'] / one:.2f}")


if __name__ == "__main__":
    main()
