# Run by cpack after the install into its staging folder and before the
# Debian package is made from it: the manual page compressed, and the
# folder /usr/share/doc/plovik with the README, the copyright file made
# from LICENSE and the changelog, as Debian has them, and the lintian
# overrides of a statically linked binary.
find_program(GZIP gzip REQUIRED)
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
set(source ${CPACK_PLOVIK_SOURCE_DIR})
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
set(text " ${CMAKE_MATCH_2}")
string(REPLACE "\n\n" "\n .\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")
string(REPLACE "\n  .\n" "\n .\n" text "${text}")
file(WRITE ${doc}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: plovik\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "${text}\n")

# A native package's changelog: one entry, for this version.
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
