# Installs the build into a scratch DESTDIR under a chosen prefix, as
# `make install PREFIX=... DESTDIR=...` does, and checks what lands where:
# the programs (which run and all give the one version), the manual pages
# with that version filled in, the documents, the systemd units (the web
# visitors' with the installed paths in them), the demo directory without
# its launcher and the web page when it was built; then `make uninstall`'s
# script takes it all away again.
#   -DBUILD_DIR=<build tree> -DSOURCE_DIR=<source tree> -DVERSION=<version> -DSCRATCH=<empty folder>
set(prefix /opt/tallykin-test)
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${SCRATCH} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
set(root ${SCRATCH}${prefix})
foreach(file bin/tallykin bin/tallykin-sysop bin/tallykin-telnet
             share/man/man1/tallykin.1 share/man/man1/tallykin-sysop.1 share/man/man1/tallykin-telnet.1
             share/doc/tallykin/README.md share/doc/tallykin/CHANGELOG.md share/doc/tallykin/LICENSE
             share/tallykin/systemd/tallykin.socket share/tallykin/systemd/tallykin@.service
             share/tallykin/systemd/tallykin-results.path share/tallykin/systemd/tallykin-results.service
             share/tallykin/logrotate/tallykin
             share/tallykin/demo/tallykin.var share/tallykin/demo/DOOR.SYS share/tallykin/demo/survey.qqq)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "missing after install: ${file}")
  endif()
endforeach()
set(web_files)
if(EXISTS ${BUILD_DIR}/web/xterm.js)
  set(web_files index.html xterm.js xterm.css LICENSE.xterm.txt DejaVuSansMono.ttf LICENSE.DejaVu.txt)
endif()
foreach(file ${web_files})
  if(NOT EXISTS ${root}/share/tallykin/web/${file})
    message(FATAL_ERROR "missing after install: share/tallykin/web/${file}")
  endif()
endforeach()
foreach(unit tallykin-web.socket tallykin-web@.service tallykin-websockify.service)
  if(NOT EXISTS ${root}/share/tallykin/systemd/${unit})
    message(FATAL_ERROR "missing after install: share/tallykin/systemd/${unit}")
  endif()
endforeach()
file(READ ${root}/share/tallykin/systemd/tallykin-websockify.service unit)
if(NOT unit MATCHES "--web ${prefix}/share/tallykin/web ")
  message(FATAL_ERROR "the bridge's unit does not serve the installed page: ${unit}")
endif()
if(EXISTS ${root}/share/tallykin/demo/run-demo.sh)
  message(FATAL_ERROR "the demo launcher was installed")
endif()
string(REPLACE "." "\\." version_pattern "${VERSION}")
foreach(page tallykin tallykin-sysop tallykin-telnet)
  file(READ ${root}/share/man/man1/${page}.1 text)
  if(text MATCHES "@[A-Z_]+@" OR NOT text MATCHES "\\.TH [^\n]*\"tallykin ${version_pattern}\"")
    message(FATAL_ERROR "${page}.1 is not filled in with version ${VERSION}")
  endif()
endforeach()
file(READ ${root}/share/doc/tallykin/CHANGELOG.md text)
if(NOT text MATCHES "\n## ${version_pattern} ")
  message(FATAL_ERROR "CHANGELOG.md has no entry for version ${VERSION}")
endif()
foreach(program tallykin tallykin-sysop tallykin-telnet)
  execute_process(COMMAND ${root}/bin/${program} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    message(FATAL_ERROR "${program} --version gave ${rc}: ${out}")
  endif()
endforeach()
execute_process(COMMAND ${root}/bin/tallykin-telnet --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: tallykin-telnet <door folder>")
  message(FATAL_ERROR "tallykin-telnet --help gave ${rc}: ${out}")
endif()

execute_process(COMMAND sh ${SOURCE_DIR}/scripts/uninstall.sh ${BUILD_DIR} ${SCRATCH} ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
file(GLOB_RECURSE left RELATIVE ${root} ${root}/*)
if(NOT rc EQUAL 0 OR left)
  message(FATAL_ERROR "uninstall gave ${rc} and left: ${left}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
