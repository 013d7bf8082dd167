# Run by cpack after the install into its staging folder and before the
# Debian package is made from it: the manual page compressed, and the
# folder /usr/share/doc/plovik with the README, the copyright file made
# from LICENSE and the changelog, as Debian has them, and the lintian
# overrides of a statically linked binary.
find_program(GZIP gzip REQUIRED)
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
set(source ${CPACK_PLOVIK_SOURCE_DIR})

# One time for every member of the package and for the changelog's entry,
# so that two builds of one commit give the same bytes: SOURCE_DATE_EPOCH
# where it is set, else the time of the commit the sources are of, which
# `git archive` wrote into cmake/archive-time in place of its placeholder,
# or which git tells in a checkout. CPack reads the variable as it writes
# the archives; string(TIMESTAMP) reads it too.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "")
  file(STRINGS ${source}/cmake/archive-time archived REGEX "^[0-9]+$")
  if(archived)
    set(epoch ${archived})
  else()
    find_program(GIT_EXECUTABLE git)
    if(GIT_EXECUTABLE)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source} log -1 --format=%ct OUTPUT_VARIABLE epoch
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  else()
    message(WARNING "No commit time for the package (neither git nor sources from git archive): "
                    "its files carry the time of this build; set SOURCE_DATE_EPOCH for the same bytes each time")
  endif()
endif()
file(MAKE_DIRECTORY ${doc})

# gzip -9n: best compression, no name or time inside, so the same input
# gives the same bytes
function(compress file)
  execute_process(COMMAND ${GZIP} -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

compress(${root}/share/man/man1/plovik.1)

file(COPY_FILE ${source}/README.md ${doc}/README.md)
compress(${doc}/README.md)

# the copyright file in Debian's machine-readable format: the holder from
# the notice in LICENSE, and the permission text after it (Debian calls the
# MIT license Expat) indented, an empty line as " ."
file(READ ${source}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n+(Permission .*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE holds no copyright notice and permission text")
endif()
set(holder "${CMAKE_MATCH_1}")
set(text_expat " ${CMAKE_MATCH_2}")
string(REPLACE "\n\n" "\n .\n" text_expat "${text_expat}")
string(REPLACE "\n" "\n " text_expat "${text_expat}")
string(REPLACE "\n  .\n" "\n .\n" text_expat "${text_expat}")
# Then what the binary holds besides (CPACK_PLOVIK_LINKED_PARTS, NAME=FILE):
# each part's paragraphs from packaging/licences/part.NAME; in the header,
# the file each is linked from with the Debian package that holds it and
# that package's source, and for a part under the LGPL how to link the
# program again (packaging/licences/relink); and the license paragraphs
# the parts share (packaging/licences/license.NAME, spaces as -), once each.
set(licences ${source}/packaging/licences)
set(linked "")
set(parts_text "")
set(shared "")
set(lgpl OFF)
foreach(part ${CPACK_PLOVIK_LINKED_PARTS})
  string(REGEX REPLACE "=.*" "" name "${part}")
  string(REGEX REPLACE "^[^=]*=" "" file "${part}")
  # the compiler names its files by paths with .. in them, which dpkg knows
  # by their plain form
  get_filename_component(file "${file}" ABSOLUTE)
  set(origin "")
  execute_process(COMMAND dpkg-query -S ${file} OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE not_found)
  if(NOT not_found AND owner MATCHES "^([^:, ]+)(:[a-z0-9-]+)?: ")
    set(package "${CMAKE_MATCH_1}")
    execute_process(COMMAND dpkg-query -W "-f=\${Version} \${source:Package} \${source:Version}" "${package}"
                    OUTPUT_VARIABLE versions OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX REPLACE "\n.*" "" versions "${versions}")
    if(versions MATCHES "^([^ ]+) ([^ ]+) ([^ ]+)$")
      set(origin ", of Debian's ${package} ${CMAKE_MATCH_1} (source package ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})")
    endif()
  endif()
  string(APPEND linked "\n - ${name}: ${file}${origin}")
  file(READ ${licences}/part.${name} text)
  string(APPEND parts_text "\n${text}")
  string(REGEX MATCHALL "License: [^\n]+" named "${text}")
  foreach(expression ${named})
    string(REGEX REPLACE "^License: " "" expression "${expression}")
    string(REPLACE " and " ";" expression "${expression}")
    foreach(license ${expression})
      string(REPLACE " " "-" license_file "${license}")
      if(EXISTS ${licences}/license.${license_file})
        list(APPEND shared ${license_file})
      endif()
      if(license MATCHES "^LGPL")
        set(lgpl ON)
      endif()
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES shared)
set(licenses_text "")
foreach(license ${shared})
  file(READ ${licences}/license.${license} text)
  string(APPEND licenses_text "\n${text}")
endforeach()
set(relink "")
if(lgpl)
  file(READ ${licences}/relink relink)
  string(STRIP "${relink}" relink)
  string(REPLACE "\n" "\n " relink "${relink}")
  set(relink "\n .\n ${relink}")
endif()
set(comment "")
if(linked)
  string(CONCAT comment "Comment: usr/bin/plovik holds, besides the program's own code, the parts\n"
                " below, each linked from the file named:${linked}${relink}\n")
endif()
file(WRITE ${doc}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: plovik\n"
  "${comment}"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "${parts_text}"
  "\n"
  "License: Expat\n"
  "${text_expat}\n"
  "${licenses_text}")

# A native package's changelog: one entry, for this version, of the time
# above.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${doc}/changelog
  "${CPACK_PACKAGE_NAME} (${CPACK_DEBIAN_PACKAGE_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Version ${CPACK_DEBIAN_PACKAGE_VERSION}.\n"
  "\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
compress(${doc}/changelog)

# The overrides that fit how the binary is linked: lintian takes a static
# PIE for a shared library without its prerequisites, and names a static
# binary that is not a PIE for what it is; a dynamically linked one needs
# none.
set(overrides ${source}/packaging/lintian-overrides.${CPACK_PLOVIK_LINKAGE})
if(CPACK_PLOVIK_LINKAGE AND EXISTS ${overrides})
  file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
  file(COPY_FILE ${overrides} ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME})
endif()

# The modes of the package's entries, whatever the umask of the build or of
# the checkout: folders and the programs in bin rwxr-xr-x, every other file
# rw-r--r--.
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(entry ${staged})
  if(IS_DIRECTORY ${entry} OR entry MATCHES "/bin/[^/]+$")
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                    WORLD_EXECUTE)
  else()
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
