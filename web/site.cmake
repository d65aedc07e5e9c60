# Copies the page into SITE with app.js inlined as a module script: a module
# loaded by src= is refused from file://, an inline one is not.
file(READ ${SOURCE}/index.html page)
file(READ ${SOURCE}/app.js app)
file(READ ${SOURCE}/heights.js heights)
string(REPLACE "<script type=\"module\" src=\"heights.js\"></script>" "<script type=\"module\">\n${heights}</script>" page "${page}")
string(REPLACE "<script type=\"module\" src=\"app.js\"></script>" "<script type=\"module\">\n${app}</script>" page "${page}")
file(WRITE ${SITE}/index.html "${page}")
foreach(f style.css manifest.webmanifest sw.js icon.svg)
  configure_file(${SOURCE}/${f} ${SITE}/${f} COPYONLY)
endforeach()
