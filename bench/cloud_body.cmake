# The page's authenticated transport with a 3 MiB body both ways against one btoa/atob of the
# same bytes: a Node program over the page's own modules, run by hand:
#   node --import tsx bench/cloud_body.mjs [rounds]
