# Pictures built into programs.
#
#   tarvo_add_bitmaps(TARGET target FILES a.bmp b.bmp ...)
#     embeds each BMP file as a byte array and registers it at start-up with
#     tarvo::ui::RegisterBitmapResource under its file stem ("RunnerIdle" for RunnerIdle.bmp), so
#     Bitmap::FromResource("RunnerIdle") finds it. The generated source is compiled into every
#     executable that is, or links, `target` (an INTERFACE source for libraries), so the static
#     registration always lies in the program itself and no linker can drop it. The target must
#     link tarvo_ui (it does, to show the pictures).

set(TARVO_EMBED_BITMAPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedBitmaps.cmake)

function(tarvo_add_bitmaps)
  cmake_parse_arguments(B "" "TARGET" "FILES" ${ARGN})
  if(NOT B_TARGET OR NOT B_FILES)
    message(FATAL_ERROR "tarvo_add_bitmaps: TARGET and FILES are required")
  endif()
  set(files)
  foreach(f ${B_FILES})
    get_filename_component(abs ${f} ABSOLUTE)
    list(APPEND files ${abs})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${B_TARGET}_bitmaps.cpp)
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files_arg}" -P ${TARVO_EMBED_BITMAPS_SCRIPT}
    DEPENDS ${files} ${TARVO_EMBED_BITMAPS_SCRIPT}
    COMMENT "Embedding pictures into ${B_TARGET}"
    VERBATIM)
  get_target_property(type ${B_TARGET} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_sources(${B_TARGET} PRIVATE ${out})
  else()
    target_sources(${B_TARGET} INTERFACE ${out})
  endif()
endfunction()
