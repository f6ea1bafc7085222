# The one set of warnings every target of the project builds with, a warning being an error.
# Linked PRIVATE through $<BUILD_INTERFACE:...>, so that the installed package hands none of it
# to a consumer.
add_library(win32_reg_warnings INTERFACE)
target_compile_options(win32_reg_warnings INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror>)
