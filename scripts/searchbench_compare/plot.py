"""The plots: one SVG bar chart per case by gnuplot, a cluster of bars per row, one bar per side."""
import os
import shutil
import subprocess
import tempfile

from .columns import DIFFERENT_CODE_MARK, UNITS, side_label


PLOT_COLOURS = ("#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2",
                "#7f7f7f", "#bcbd22", "#17becf")


def plot(comparison, directory):
    """One SVG bar chart per case, a cluster of bars per row, one bar per record. Returns the
    files written; a RuntimeError carries gnuplot's last line on failure."""
    gnuplot = shutil.which("gnuplot")
    sides = comparison["sides"]
    unit = comparison["unit"]
    cases = list(dict.fromkeys(cell["name"].partition("/")[2] for cell in comparison["cells"]))
    try:
        os.makedirs(directory, exist_ok=True)
    except OSError as error:
        raise RuntimeError(f"{directory}: cannot make the plot folder: {error.strerror}")
    written = []
    with tempfile.TemporaryDirectory() as work:
        for case in cases:
            cells = [cell for cell in comparison["cells"]
                     if cell["name"].partition("/")[2] == case]
            data = os.path.join(work, f"{case}.tsv")
            with open(data, "w", encoding="utf-8") as out:
                out.write("\t".join(["row"] + [f"[{column + 1}] {side_label(side, folder)}"
                                               for column, (side, folder) in
                                               enumerate(zip(sides, comparison["folders"]))])
                          + "\n")
                for cell in cells:
                    values = ["?" if "figure" not in entry else
                              repr(float(entry["figure"])) for entry in cell["entries"]]
                    # The case is the chart's title: the bars are labelled by row alone, and a
                    # row without a bar by why.
                    tic = cell["row"] + (" " + DIFFERENT_CODE_MARK if cell["different"] else "")
                    if all("missing" in entry for entry in cell["entries"]):
                        tic += f" ({cell['entries'][0]['missing']})"
                    out.write("\t".join([tic] + values) + "\n")
            target = os.path.join(directory, f"compare-{case}.svg")
            width = max(860, 60 + 12 * len(cells) * (len(sides) + 1))
            colours = "\n".join(f'set linetype {index + 1} linecolor rgb "{colour}"'
                                for index, colour in enumerate(PLOT_COLOURS))
            script = f"""set terminal svg size {width},560 dynamic noenhanced font "sans,11"
set output {gnuplot_string(target)}
set datafile separator "\\t"
set datafile missing "?"
set title {gnuplot_string(f"{case}: minimum over the repetitions, {UNITS[unit]}")}
set ylabel {gnuplot_string(UNITS[unit])}
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set grid ytics
set xtics rotate by -30 nomirror
set key outside below
{colours}
plot for [i=2:{len(sides) + 1}] {gnuplot_string(data)} using i:xtic(1) title columnheader(i)
"""
            finished = subprocess.run([gnuplot], input=script, text=True, capture_output=True)
            if finished.returncode != 0:
                first = (finished.stderr.strip().splitlines() or ["no message"])[-1]
                raise RuntimeError(f"gnuplot failed on {target}: {first}")
            written.append(target)
    return written


def gnuplot_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
