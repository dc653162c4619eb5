# One interface target that every project target links: warnings (as errors
# in the project's own scripts and CI), and the sanitizers when asked for.
#
# Warnings are errors only on request: a plain build with a newer or older
# compiler than ours must not fail on a warning that compiler adds.
option(QLX_WERROR "Treat compiler warnings as errors" OFF)

add_library(qlx_options INTERFACE)
target_compile_options(qlx_options INTERFACE
  -Wall -Wextra -Wpedantic
  -Wno-missing-field-initializers)
if(QLX_WERROR)
  target_compile_options(qlx_options INTERFACE -Werror)
endif()
target_compile_definitions(qlx_options INTERFACE
  QT_DISABLE_DEPRECATED_UP_TO=0x060400
  QT_NO_KEYWORDS)

if(QLX_SANITIZE)
  target_compile_options(qlx_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(qlx_options INTERFACE -fsanitize=address,undefined)
endif()

if(QLX_TSAN)
  target_compile_options(qlx_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(qlx_options INTERFACE -fsanitize=thread)
endif()

if(QLX_FUZZ)
  target_compile_options(qlx_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(qlx_options INTERFACE -fsanitize=address,undefined)
endif()
