# The built-in GUI font: tools/fontgen draws it from glyphs.txt at build time, and the engine
# library compiles the bytes in. Included from the top-level list (the generator runs on the
# build machine, before the engine links).
add_executable(ov_fontgen ${CMAKE_SOURCE_DIR}/tools/fontgen/fontgen.cpp)
set(ov_font_cpp ${CMAKE_BINARY_DIR}/generated/BuiltInFontData.cpp)
add_custom_command(OUTPUT ${ov_font_cpp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ov_fontgen ${CMAKE_SOURCE_DIR}/tools/fontgen/glyphs.txt ${ov_font_cpp}
    DEPENDS ov_fontgen ${CMAKE_SOURCE_DIR}/tools/fontgen/glyphs.txt
    COMMENT "Drawing the built-in GUI font")
target_sources(vantry PRIVATE ${ov_font_cpp})
