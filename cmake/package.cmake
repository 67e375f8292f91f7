# The Debian package, built with `cpack -G DEB` in a build tree: the three
# programs, their manual pages and the documentation, with the libraries the
# programs need computed from the binaries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QM_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen file utility for printing text on line printers")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmark shows the files of a directory as a grid on a text terminal; you
mark some and print, view, copy, move, delete or redirect them. Printing
plain text on dot-matrix and line printers is what it is for: print modes
that squeeze blank lines, a header box with the file name and dates, page
ends by skip-over-perforation or form feed, editable printer control codes,
box-drawing characters translated for printers without them, line numbers
and page ranges.

quillmark prints to a parallel port or a file, quillmarks through CUPS or a
printer device, and qmcl prints one named file with the saved settings.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A native package: its version is the program's, without a Debian
# revision, and its changelog is changelog.gz.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The CUPS library is loaded only when a job for a CUPS queue starts, and
# cairo only when a printout is made as a PDF (with the DejaVu font), so none
# is a dependency of the binaries; without them such a job is refused.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2, libcairo2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
