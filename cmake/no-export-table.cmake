# GNU ld gives every DLL an export directory, an empty one when nothing is exported. The
# module exports nothing, so it is linked with ld's own default script for DLLs, read from
# ld at configure time, with the .edata output section discarded: the image then has no
# export directory at all.
function(make_no_export_linker_script out)
    execute_process(
        COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=ld
        OUTPUT_VARIABLE linker OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(
        COMMAND ${linker} --verbose -shared
        OUTPUT_VARIABLE verbose RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot read the default linker script of ${linker}")
    endif()
    string(REGEX MATCH "\n=+\n(.*)\n=+\n" script "${verbose}")
    set(script "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\\.edata BLOCK\\(__section_alignment__\\) :[ \t\n]*{[ \t\n]*\\*\\(\\.edata\\)[ \t\n]*}"
        "/DISCARD/ : { *(.edata) }" edited "${script}")
    if(edited STREQUAL script OR script STREQUAL "")
        message(FATAL_ERROR "the default linker script of ${linker} has no .edata section to discard")
    endif()
    file(WRITE ${out} "${edited}\n")
endfunction()
