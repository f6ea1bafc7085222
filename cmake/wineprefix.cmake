# The build tree's own Wine prefix, made once per build tree; tests and tools run in it and
# never in a user's own prefix.
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
add_custom_command(
    OUTPUT ${WINE_PREFIX}/.created
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-prefix ${WINE_PREFIX}
    COMMENT "Creating the Wine prefix of the build tree"
    VERBATIM)
add_custom_target(wineprefix ALL DEPENDS ${WINE_PREFIX}/.created)
