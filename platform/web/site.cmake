# The site as it is served, from the page's files gathered in ${page_dir}:
# the scripts bundled and minified with the module's loader once it is
# linked (bundle.mjs), the icons drawn from their SVG, the web app manifest,
# and last the service worker, which lists every file of the site with its
# digest, so it is written once all of them are.
find_program(NODE node REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(bundle_list ${CMAKE_BINARY_DIR}/page-bundle.txt)
add_custom_command(OUTPUT ${bundle_list}
  COMMAND ${NODE} ${CMAKE_CURRENT_SOURCE_DIR}/bundle.mjs ${page_dir} ${site_dir}
          ${STEER_SITE_LIBRARIES} ${bundle_list}
  DEPENDS ${page_outputs} steering_page ${CMAKE_CURRENT_SOURCE_DIR}/bundle.mjs
          ${STEER_SITE_LIBRARIES}/esbuild/package.json ${STEER_SITE_LIBRARIES}/omggif/omggif.js
  BYPRODUCTS ${site_dir}/index.html
  COMMENT "Bundling the page's scripts")

# The icons, pixel for pixel the same from the same SVG.
set(icon_outputs ${site_dir}/icon.svg)
add_custom_command(OUTPUT ${site_dir}/icon.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/icon.svg ${site_dir}/icon.svg
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icon.svg)
foreach(size 192 512)
  add_custom_command(OUTPUT ${site_dir}/icon-${size}.png
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${site_dir}/icon-${size}.png
            ${CMAKE_CURRENT_SOURCE_DIR}/icon.svg
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icon.svg)
  list(APPEND icon_outputs ${site_dir}/icon-${size}.png)
endforeach()
add_custom_command(OUTPUT ${site_dir}/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/manifest.webmanifest
          ${site_dir}/manifest.webmanifest
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/manifest.webmanifest)

# Every file the site serves, by name within it; the bundle's own names are in
# its list.
set(site_names steering.wasm manifest.webmanifest)
foreach(file IN LISTS guide_outputs icon_outputs)
  get_filename_component(name ${file} NAME)
  list(APPEND site_names ${name})
endforeach()
add_custom_command(OUTPUT ${site_dir}/service_worker.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${site_dir} "-DNAMES=${site_names}" -DLIST_FILES=${bundle_list}
          -DWORKER=${CMAKE_CURRENT_SOURCE_DIR}/service_worker.js -DOUT=${site_dir}/service_worker.js
          -P ${CMAKE_CURRENT_SOURCE_DIR}/write_service_worker.cmake
  VERBATIM
  DEPENDS steering_page ${bundle_list} ${guide_outputs} ${icon_outputs}
          ${site_dir}/manifest.webmanifest ${CMAKE_CURRENT_SOURCE_DIR}/service_worker.js
          ${CMAKE_CURRENT_SOURCE_DIR}/write_service_worker.cmake
  COMMENT "Writing the site's service worker")

add_custom_target(page_files ALL DEPENDS ${bundle_list} ${guide_outputs} ${icon_outputs}
  ${site_dir}/manifest.webmanifest)
add_custom_target(site_worker ALL DEPENDS ${site_dir}/service_worker.js)
