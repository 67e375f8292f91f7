# The documentation an installed Quillmark carries: the manual pages, kept in
# doc/ as roff and installed compressed as Debian wants them, quillmarks(1)
# as a link to quillmark(1), which covers both builds; the README, the
# copyright notice and the changelog under the doc directory.
find_program(QM_GZIP gzip REQUIRED)

set(QM_DOC_OUT ${CMAKE_BINARY_DIR}/doc)
set(QM_DOC_FILES)
foreach(page quillmark.1 qmcl.1)
  add_custom_command(
    OUTPUT ${QM_DOC_OUT}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QM_DOC_OUT}
    # -n keeps the name and time out of the archive, so the package is the
    # same from build to build.
    COMMAND ${QM_GZIP} -9nc ${CMAKE_SOURCE_DIR}/doc/${page} > ${QM_DOC_OUT}/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/${page}
    VERBATIM)
  list(APPEND QM_DOC_FILES ${QM_DOC_OUT}/${page}.gz)
  install(FILES ${QM_DOC_OUT}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The changelog names the package's maintainer, which a packager sets.
set(QM_PACKAGE_MAINTAINER "Quillmark developers <quillmark@example.org>"
    CACHE STRING "The maintainer of the Debian package, as Name <address>")
configure_file(${CMAKE_SOURCE_DIR}/doc/changelog.in ${QM_DOC_OUT}/changelog @ONLY)
add_custom_command(
  OUTPUT ${QM_DOC_OUT}/changelog.gz
  COMMAND ${QM_GZIP} -9nc ${QM_DOC_OUT}/changelog > ${QM_DOC_OUT}/changelog.gz
  DEPENDS ${QM_DOC_OUT}/changelog
  VERBATIM)
list(APPEND QM_DOC_FILES ${QM_DOC_OUT}/changelog.gz)
add_custom_target(docs ALL DEPENDS ${QM_DOC_FILES})

if(IS_ABSOLUTE ${CMAKE_INSTALL_MANDIR})
  set(QM_MAN1 ${CMAKE_INSTALL_MANDIR}/man1)
else()
  set(QM_MAN1 \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(CODE "
  set(man1 \"\$ENV{DESTDIR}${QM_MAN1}\")
  file(CREATE_LINK quillmark.1.gz \"\${man1}/quillmarks.1.gz\" SYMBOLIC)
  message(STATUS \"Installing: \${man1}/quillmarks.1.gz -> quillmark.1.gz\")
")
install(FILES README.md doc/copyright ${QM_DOC_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The pages render without a warning from groff, as man shows them.
find_program(QM_GROFF groff)
if(QM_TESTS AND QM_GROFF)
  foreach(page quillmark.1 qmcl.1)
    add_test(NAME ManPage.${page}
             COMMAND sh -c "out=$(\"$0\" -ww -z -man \"$1\" 2>&1) && [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
                     ${QM_GROFF} ${CMAKE_SOURCE_DIR}/doc/${page})
  endforeach()
endif()

if(QM_TESTS)
  add_test(NAME Docs.Licence COMMAND sh ${CMAKE_SOURCE_DIR}/tests/docs/licence_check.sh
                                     ${CMAKE_SOURCE_DIR})
endif()
if(QM_TESTS)
  add_test(NAME Docs.Environment
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/docs/environment_check.sh ${CMAKE_SOURCE_DIR}
                   $<TARGET_FILE_DIR:quillmark>)
endif()
