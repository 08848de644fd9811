# The live typing rate (feed, store and 100 ms snapshots over 10,000 presses on a fake clock)
# against a plain loop counting the last 6 s of the same times; limit 3x. A Node program over the
# page's own modules, run by hand from apps/corvane-ui/web:
#   node --import tsx ../../../bench/typing_rate.mjs [rounds]
