# Embeds the programs' manifest in a program: UTF-8 as its ANSI code page.
function(add_utf8_program_manifest target)
    set(rc ${CMAKE_SOURCE_DIR}/resources/utf8-program.rc)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
        OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/utf8-program.manifest)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/resources)
endfunction()
