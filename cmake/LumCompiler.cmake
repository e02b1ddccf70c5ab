# Warnings and sanitizers for every target of the tree.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# CI builds with warnings as errors (tools/run-tests turns this on when CI is set), so none slips in on
# either compiler. A deprecation stays a warning: a newer Qt or POCO deprecates without our doing. The
# outside modules' headers (Qt, POCO, GoogleTest) reach the tree as system headers through their imported
# targets or the system folders, so their own warnings do not count.
option(LUM_WARNINGS_AS_ERRORS "Treat the tree's compiler warnings as errors (deprecations excepted)" OFF)
if(LUM_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror -Wno-error=deprecated-declarations)
endif()

if(LUM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Line tables are all the sanitizers' reports need; full debug info made the objects several times
  # bigger and the build slower. A debugger session wants a build without LUM_SANITIZE.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
endif()

# lld links the big test programs in half the time of the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld LUM_HAVE_LLD)
if(LUM_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Qt's moc, uic and rcc run where a target asks for them.
set(CMAKE_AUTOMOC OFF)
set(CMAKE_AUTOUIC OFF)
set(CMAKE_AUTORCC OFF)
