# Draws how the cost of a run grows with the host record file: time and peak memory beyond
# start-up against the number of records, both axes logarithmic, native and win32, beside a
# line of slope one. Called by bench/run with data, output and runs set.
set terminal svg size 1100,460 dynamic font "sans,12" background rgb "white"
set output output
set multiplot layout 1,2 title "korvu: cost beyond start-up against the size of the host record file (medians of ".runs." runs)"
set logscale xy
set grid
set key bottom right
set xlabel "records in korvu.ini"
set xrange [5:200000]
clamp(v) = v > 0.01 ? v : 0.01
stats data using 1:3 nooutput
last_n = STATS_max_x
stats data using (clamp($3)) nooutput
slope_t = STATS_max / last_n

set ylabel "milliseconds beyond start-up"
plot data using 1:(clamp($3)) with linespoints lw 2 title "native: load", \
     data using 1:(clamp($4)) with linespoints lw 2 title "native: lookup and save", \
     data using 1:(clamp($6)) with linespoints lw 2 dt 2 title "win32 under Wine: load", \
     data using 1:(clamp($7)) with linespoints lw 2 dt 2 title "win32 under Wine: lookup and save", \
     slope_t * x with lines lc rgb "gray" dt 3 title "slope one"

stats data using (clamp($5)) nooutput
slope_m = STATS_max / last_n
set ylabel "peak memory beyond start-up, MiB"
plot data using 1:(clamp($5)) with linespoints lw 2 title "native: load", \
     data using 1:(clamp($8)) with linespoints lw 2 dt 2 title "win32 under Wine: load", \
     data using 1:($2 / 1048576) with lines lw 1 lc rgb "black" title "size of the file", \
     slope_m * x with lines lc rgb "gray" dt 3 title "slope one"
unset multiplot
