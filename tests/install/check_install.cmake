# `make install` into a staging folder, as packaging does: every file in its
# place under PREFIX, the desktop entry accepted by desktop-file-validate,
# each man page rendered by man -l without a warning, and the installed
# programs running.
# -DBUILD=build folder -DSTAGE=staging folder -DPREFIX=/usr/local
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "install failed: ${out}")
endif()
if(out MATCHES "update-(mime|desktop)-database|gtk-update-icon-cache")
  message(FATAL_ERROR "a staged install ran the desktop's update tools: ${out}")
endif()
set(root ${STAGE}${PREFIX})
foreach(path bin/qvzplay bin/qvzdump bin/qvzc
             share/applications/qvzplay.desktop share/mime/packages/qvzplay-movie.xml
             share/icons/hicolor/scalable/apps/qvzplay.svg
             share/man/man1/qvzplay.1 share/man/man1/qvzdump.1 share/man/man1/qvzc.1)
  if(NOT EXISTS ${root}/${path})
    message(FATAL_ERROR "not installed: ${PREFIX}/${path}")
  endif()
endforeach()
execute_process(COMMAND desktop-file-validate ${root}/share/applications/qvzplay.desktop
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${code} ${out}")
endif()
foreach(page qvzplay qvzdump qvzc)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8
                          man -l --warnings ${root}/share/man/man1/${page}.1
                  RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT code EQUAL 0 OR NOT warnings STREQUAL "" OR NOT text MATCHES "NAME.*${page}.*SYNOPSIS")
    message(FATAL_ERROR "man -l ${page}.1: ${code} ${warnings}")
  endif()
endforeach()
foreach(program qvzplay qvzdump qvzc)
  execute_process(COMMAND ${root}/bin/${program} --version RESULT_VARIABLE code OUTPUT_VARIABLE out)
  if(NOT code EQUAL 0 OR NOT out MATCHES "^${program} ")
    message(FATAL_ERROR "installed ${program} --version: ${code} ${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
