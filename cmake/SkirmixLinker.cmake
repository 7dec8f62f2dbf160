# Links with LLVM's lld where it is installed: the build links nearly a
# hundred programs, and lld links each of them several times faster than
# the system linker. SKIRMIX_LLD=OFF keeps the system linker.
option(SKIRMIX_LLD "Link with lld when it is available" ON)
if(SKIRMIX_LLD AND CMAKE_VERSION VERSION_GREATER_EQUAL 3.18)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld SKIRMIX_HAVE_LLD)
  if(SKIRMIX_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
