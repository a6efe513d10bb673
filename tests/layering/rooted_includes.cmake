# Fails when a quoted include in a library folder is not spelled from the
# source root, the only spelling the per-library include roots can refuse.
file(GLOB_RECURSE files
  ${SOURCE_DIR}/terminal/*.h ${SOURCE_DIR}/terminal/*.cpp
  ${SOURCE_DIR}/pc/*.h ${SOURCE_DIR}/pc/*.cpp
  ${SOURCE_DIR}/host/*.h ${SOURCE_DIR}/host/*.cpp
  ${SOURCE_DIR}/sim/*.h ${SOURCE_DIR}/sim/*.cpp
  ${SOURCE_DIR}/door/*.h ${SOURCE_DIR}/door/*.cpp
  ${SOURCE_DIR}/recfile/*.h ${SOURCE_DIR}/recfile/*.cpp
  ${SOURCE_DIR}/poll/*.h ${SOURCE_DIR}/poll/*.cpp
  ${SOURCE_DIR}/sysop/*.h ${SOURCE_DIR}/sysop/*.cpp)
set(bad "")
foreach(file ${files})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    if(NOT line MATCHES "#[ \t]*include[ \t]*\"(pc|host|sim|terminal|door|recfile|poll|sysop)/[^.\"][^\"]*\"")
      list(APPEND bad "${file}: ${line}")
    elseif(line MATCHES "\"[^\"]*\\.\\./")
      list(APPEND bad "${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" report)
  message(FATAL_ERROR "includes not spelled from the source root:\n${report}")
endif()
