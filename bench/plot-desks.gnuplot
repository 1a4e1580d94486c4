# Draws the desks curve from the lines bench_desks --data appends: above, the block's 50th, 95th
# and 99th percentiles against the number of desks, on one server and on the cluster (the run with
# a node killed as points of its own); below, the search's and the history's 99th percentiles and
# the operations per second.
#
#   gnuplot -e "datafile='desks.dat'; outfile='desks.png'" bench/plot-desks.gnuplot
#
# The data file's columns: where desks ops_s search_p50 search_p95 search_p99 block_p50 block_p95
# block_p99 history_p50 history_p95 history_p99 mismatches; where is one, cluster or cluster-kill.

if (!exists("datafile")) datafile = 'desks.dat'
if (!exists("outfile")) outfile = 'desks.png'

set terminal pngcairo size 900,1000 font 'DejaVu Sans,10'
set output outfile
set multiplot layout 2,1 title "bench\\_desks: desks working at once"
set grid
set key below
set xlabel 'desks'
set logscale x
set xtics (1, 10, 50, 100)
set ylabel 'block, click -> grid (ms)'
one(col) = (strcol(1) eq 'one' ? column(col) : NaN)
cl(col) = (strcol(1) eq 'cluster' ? column(col) : NaN)
kill(col) = (strcol(1) eq 'cluster-kill' ? column(col) : NaN)
plot 500 with lines dt 2 lw 2 lc rgb 'red' title 'goal: p99 under 500 ms', \
     datafile using 2:(one(9)) with linespoints pt 7 lw 2 lc rgb '#1f4e9c' title 'one server p99', \
     '' using 2:(one(8)) with linespoints pt 6 lw 1 lc rgb '#4f7fcf' title 'one server p95', \
     '' using 2:(one(7)) with linespoints pt 1 lw 1 lc rgb '#8fb0e8' title 'one server p50', \
     '' using 2:(cl(9)) with linespoints pt 5 lw 2 lc rgb '#b35000' title 'cluster p99', \
     '' using 2:(cl(8)) with linespoints pt 4 lw 1 lc rgb '#e07b20' title 'cluster p95', \
     '' using 2:(cl(7)) with linespoints pt 2 lw 1 lc rgb '#f0b070' title 'cluster p50', \
     '' using 2:(kill(9)) with points pt 9 ps 2 lc rgb 'black' title 'cluster, node 1 killed: p99', \
     '' using 2:(one(9)):(sprintf('%.0f', column(9))) with labels offset 0,1 notitle, \
     '' using 2:(cl(9)):(sprintf('%.0f', column(9))) with labels offset 0,1 notitle

set ylabel 'p99 (ms)'
set y2label 'operations per second'
set ytics nomirror
set y2tics
plot datafile using 2:(one(6)) with linespoints pt 7 lw 2 lc rgb '#1f4e9c' title 'search p99, one server', \
     '' using 2:(cl(6)) with linespoints pt 5 lw 2 lc rgb '#b35000' title 'search p99, cluster', \
     '' using 2:(one(12)) with linespoints pt 6 lw 1 lc rgb '#4f7fcf' title 'history p99, one server', \
     '' using 2:(cl(12)) with linespoints pt 4 lw 1 lc rgb '#e07b20' title 'history p99, cluster', \
     '' using 2:(one(3)) with lines dt 3 lw 2 lc rgb '#1f4e9c' axes x1y2 title 'operations/s, one server', \
     '' using 2:(cl(3)) with lines dt 2 lw 2 lc rgb '#b35000' axes x1y2 title 'operations/s, cluster'
unset multiplot
