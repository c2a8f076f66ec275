# The AppStream metainfo of each program: its template filled with the
# desktop entry's name, the releases that package/changelog lists and, once
# the project has addresses, its links and the docs' pictures as screenshots.
# Included from package/CMakeLists.txt; steer_metainfo(program output) writes
# one file at configure time, again whenever the template or the changelog
# changes. As a script (cmake -DPROGRAM=... -DOUTPUT=... [-DSTEER_PROJECT_URL=...]
# [-DSTEER_PICTURES_URL=...] -P metainfo.cmake) it writes one, for the tests.
set(metainfo_dir ${CMAKE_CURRENT_LIST_DIR})
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Each upstream version once, newest first, dated by its first entry.
function(steer_changelog_releases changelog out)
  file(STRINGS ${changelog} lines)
  set(versions)
  set(version "")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[a-z0-9.+-]+ \\(([0-9][0-9A-Za-z.+~]*)(-[0-9A-Za-z.+~]+)?\\) ")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      if(version STREQUAL "")
        message(FATAL_ERROR "${changelog}: a trailer line before any entry: ${line}")
      endif()
      list(FIND months ${CMAKE_MATCH_2} month)
      if(month LESS 0)
        message(FATAL_ERROR "${changelog}: no month ${CMAKE_MATCH_2} in: ${line}")
      endif()
      math(EXPR month "${month} + 1")
      string(LENGTH "${month}" digits)
      if(digits EQUAL 1)
        set(month 0${month})
      endif()
      set(day ${CMAKE_MATCH_1})
      string(LENGTH "${day}" digits)
      if(digits EQUAL 1)
        set(day 0${day})
      endif()
      # The older entries of the same version come later: the last one seen
      # dates the release.
      if(NOT version IN_LIST versions)
        list(APPEND versions ${version})
      endif()
      set(date_${version} "${CMAKE_MATCH_3}-${month}-${day}")
      set(version "")
    endif()
  endforeach()
  if(versions STREQUAL "")
    message(FATAL_ERROR "${changelog}: no dated entry")
  endif()
  set(text "")
  foreach(v IN LISTS versions)
    string(APPEND text "    <release version=\"${v}\" date=\"${date_${v}}\"/>\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The pictures under docs/ that each program's page in a software centre
# shows, "file|caption", the first the default one.
set(tracking_screenshots
    "tracking.png|The pursuer closing in on the object you drive, with both headings and the bearing"
    "tracking_ai_off.png|With the AI switched off the pursuer stands still while the bearing follows you")
set(pursuit_screenshots
    "pursuit.png|Twenty chasers, each with its own speed and turn step, closing in")

function(steer_metainfo program output)
  set(template ${metainfo_dir}/${program}.metainfo.xml.in)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${metainfo_dir}/changelog)
  endif()
  set(desktop_id ${STEER_DESKTOP_ID_PREFIX}.${program})
  steer_changelog_releases(${metainfo_dir}/changelog metainfo_releases)
  set(metainfo_urls "")
  if(NOT STEER_PROJECT_URL STREQUAL "")
    string(APPEND metainfo_urls "  <url type=\"homepage\">${STEER_PROJECT_URL}</url>\n")
  endif()
  set(metainfo_screenshots "")
  if(NOT STEER_PICTURES_URL STREQUAL "")
    string(APPEND metainfo_screenshots "  <screenshots>\n")
    set(kind " type=\"default\"")
    foreach(entry IN LISTS ${program}_screenshots)
      string(REPLACE "|" ";" fields "${entry}")
      list(GET fields 0 file)
      list(GET fields 1 caption)
      string(APPEND metainfo_screenshots
             "    <screenshot${kind}>\n"
             "      <caption>${caption}</caption>\n"
             "      <image type=\"source\" width=\"640\" height=\"480\">${STEER_PICTURES_URL}/${file}</image>\n"
             "    </screenshot>\n")
      set(kind "")
    endforeach()
    string(APPEND metainfo_screenshots "  </screenshots>\n")
  endif()
  configure_file(${template} ${output} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(needed PROGRAM OUTPUT STEER_DESKTOP_ID_PREFIX)
    if(NOT DEFINED ${needed})
      message(FATAL_ERROR "metainfo.cmake: -D${needed}=... is needed")
    endif()
  endforeach()
  foreach(optional STEER_PROJECT_URL STEER_PICTURES_URL)
    if(NOT DEFINED ${optional})
      set(${optional} "")
    endif()
  endforeach()
  steer_metainfo(${PROGRAM} ${OUTPUT})
endif()
