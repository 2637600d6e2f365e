# zavo_build_options: the compile and link options of every target, as one interface target that
# each target links privately; nothing is set for a whole directory. The warnings depend on the
# compiler; ZAVO_SANITIZE adds AddressSanitizer and UndefinedBehaviorSanitizer. The fuzz build
# adds its instrumentation to the same target.
add_library(zavo_build_options INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
  target_compile_options(zavo_build_options INTERFACE -Wall -Wextra -Wpedantic)
  if(ZAVO_SANITIZE)
    target_compile_options(zavo_build_options INTERFACE
      -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(zavo_build_options INTERFACE -fsanitize=address,undefined)
  endif()
elseif(MSVC)
  target_compile_options(zavo_build_options INTERFACE /W4 /permissive-)
  if(ZAVO_SANITIZE)
    target_compile_options(zavo_build_options INTERFACE /fsanitize=address)
  endif()
endif()
