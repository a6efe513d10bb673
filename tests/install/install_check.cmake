# Installs the build into a scratch DESTDIR under a chosen prefix, as
# `make install PREFIX=... DESTDIR=...` does, and checks what lands where:
# both programs (which run), both manual pages with the version filled in,
# and the demo directory without its launcher.
#   -DBUILD_DIR=<build tree> -DSCRATCH=<empty folder>
set(prefix /opt/tallykin-test)
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${SCRATCH} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
set(root ${SCRATCH}${prefix})
foreach(file bin/tallykin bin/tallykin-sysop bin/tallykin-telnet share/man/man1/tallykin.1 share/man/man1/tallykin-sysop.1
             share/tallykin/demo/tallykin.var share/tallykin/demo/DOOR.SYS share/tallykin/demo/survey.qqq)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "missing after install: ${file}")
  endif()
endforeach()
if(EXISTS ${root}/share/tallykin/demo/run-demo.sh)
  message(FATAL_ERROR "the demo launcher was installed")
endif()
foreach(page tallykin tallykin-sysop)
  file(READ ${root}/share/man/man1/${page}.1 text)
  if(text MATCHES "@" OR NOT text MATCHES "\\.TH ")
    message(FATAL_ERROR "${page}.1 is not filled in")
  endif()
endforeach()
foreach(program tallykin tallykin-sysop)
  execute_process(COMMAND ${root}/bin/${program} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^${program} [0-9]")
    message(FATAL_ERROR "${program} --version gave ${rc}: ${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
