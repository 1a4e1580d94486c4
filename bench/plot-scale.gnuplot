# Draws the scale curve that bench_search --scale writes: above, the client's and the program's
# search times against the rows of the result; below, their ratio and the memory the searches
# added over the result as text. bench_search runs it itself when gnuplot is installed:
#
#   gnuplot -e "datafile='bench-scale.dat'; outfile='bench-scale.png'" bench/plot-scale.gnuplot
#
# The data file's columns: accounts rows text_mib client_ms program_ms ratio added_mib memory_x.

if (!exists("datafile")) datafile = 'bench-scale.dat'
if (!exists("outfile")) outfile = 'bench-scale.png'
if (!exists("searchtext")) searchtext = ''

set terminal pngcairo size 900,1000 font 'DejaVu Sans,10'
set output outfile
set multiplot layout 2,1 title sprintf("bench\\_search --scale: the search \"%s\"", searchtext)
set grid
set key below
set xlabel 'rows in the result'
set logscale xy
set format x '%.0s%c'
set ylabel 'ms (median)'
plot datafile using 2:5 with linespoints pt 7 lw 2 title '(b) program: Enter -> grid painted', \
     '' using 2:4 with linespoints pt 5 lw 2 title '(a) mariadb --batch > /dev/null', \
     '' using 2:5:(sprintf('%.0f', $5)) with labels offset 0,-1 notitle, \
     '' using 2:4:(sprintf('%.0f', $4)) with labels offset 0,1 notitle

unset logscale y
set format y '%g'
stats datafile using 6 name 'ratio' nooutput
stats datafile using 8 name 'memory' nooutput
# Room above the highest point for its label.
set yrange [0:ratio_max * 1.2]
set y2range [0:memory_max * 1.2]
set ytics nomirror
set y2tics
set ylabel 'ratio b/a (median of the turns)'
set y2label 'memory added / result text (x)'
plot datafile using 2:6 with linespoints pt 7 lw 2 axes x1y1 title 'ratio b/a', \
     '' using 2:8 with linespoints pt 5 lw 2 axes x1y2 title 'memory x (right axis)', \
     '' using 2:6:(sprintf('%.2f', $6)) with labels offset 0,-1 axes x1y1 notitle, \
     '' using 2:8:(sprintf('%.1f', $8)) with labels offset 0,1 axes x1y2 notitle
unset multiplot
