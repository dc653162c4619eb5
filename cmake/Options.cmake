# One interface target that every project target links: warnings as errors,
# and the sanitizers when asked for.
add_library(qlx_options INTERFACE)
target_compile_options(qlx_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wno-missing-field-initializers)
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
