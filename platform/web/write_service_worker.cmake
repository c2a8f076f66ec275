# Writes the site's service worker: the names and SHA-256 digests of the
# site's files, and a version made from them all, above the worker's own
# script. The version changes whenever any file does, and so does the
# worker's text, which is how a browser learns of a new build.
#
#   cmake -DSITE=DIR -DNAMES="a;b" -DLIST_FILES="list.txt" -DWORKER=service_worker.js
#         -DOUT=DIR/service_worker.js -P write_service_worker.cmake
#
# NAMES are files under SITE; each file in LIST_FILES holds more names, one a line
# (the bundler's outputs, whose names hold their own digests).
set(names ${NAMES})
foreach(list_file IN LISTS LIST_FILES)
  file(STRINGS ${list_file} listed)
  list(APPEND names ${listed})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

set(files "")
set(summary "")
foreach(name IN LISTS names)
  if(NOT EXISTS ${SITE}/${name})
    message(FATAL_ERROR "the site has no ${name}")
  endif()
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND files "  [\"${name}\", \"${digest}\"],\n")
  string(APPEND summary "${name} ${digest}\n")
endforeach()
string(SHA256 version "${summary}")
string(SUBSTRING ${version} 0 16 version)

file(READ ${WORKER} worker)
set(text "// Written at build time: this version and its files.\n")
string(APPEND text "const version = \"${version}\";\n")
string(APPEND text "const siteFiles = [\n${files}];\n\n${worker}")
file(WRITE ${OUT}.new "${text}")
file(RENAME ${OUT}.new ${OUT})
