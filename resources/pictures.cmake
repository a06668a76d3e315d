# The pictures are drawn in SVG (resources/<group>/*.svg) and rendered at build
# time, at 1x and 2x, to their pixels (:/<group>/*.argb, described in
# src/platform/ui/pictures.h), compiled in uncompressed. The program so starts
# without the SVG library and the image plugins, and decodes nothing: a
# picture is read where it lies in the program's file.
find_package(Qt6 REQUIRED COMPONENTS Svg)
add_executable(render_picture ${CMAKE_SOURCE_DIR}/resources/render_picture.cpp)
target_link_libraries(render_picture PRIVATE Qt6::Svg)

set(LEMBRIX_PICTURE_DIR ${CMAKE_BINARY_DIR}/pictures)
set(LEMBRIX_PICTURES)
set(LEMBRIX_PICTURE_TWINS)
# lembrix_picture(DRAWING WIDTH HEIGHT [NAME] [SCALES]): DRAWING is group/name
# under resources/; NAME defaults to DRAWING; SCALES 1 leaves out the 2x file.
function(lembrix_picture drawing width height)
  set(name ${drawing})
  set(scales 2)
  if(ARGC GREATER 3)
    set(name ${ARGV3})
  endif()
  if(ARGC GREATER 4)
    set(scales ${ARGV4})
  endif()
  set(out ${LEMBRIX_PICTURE_DIR}/${name})
  set(outputs ${out}.argb)
  set(twins)
  if(scales EQUAL 2)
    set(twins ${out}@2x.argb)
  endif()
  get_filename_component(dir ${out} DIRECTORY)
  set(svg ${CMAKE_SOURCE_DIR}/resources/${drawing}.svg)
  add_custom_command(OUTPUT ${outputs} ${twins}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND render_picture ${svg} ${out} ${width} ${height} ${scales}
    DEPENDS render_picture ${svg} VERBATIM)
  set(LEMBRIX_PICTURES ${LEMBRIX_PICTURES} ${outputs} PARENT_SCOPE)
  set(LEMBRIX_PICTURE_TWINS ${LEMBRIX_PICTURE_TWINS} ${twins} PARENT_SCOPE)
endfunction()

foreach(picture novo editar cancelar gravar excluir)
  lembrix_picture(editing/${picture} 32 32)
endforeach()
foreach(picture onoff-up onoff-down onoff-pressed onoff-disabled refresh)
  lembrix_picture(alarm/${picture} 21 24)
endforeach()
foreach(picture about hide normal lembrix)
  lembrix_picture(tray/${picture} 32 32)
endforeach()
# The tray pictures in the sizes notification areas draw them at, the
# program's icon in the window manager's sizes and beside the reminder's text.
foreach(picture normal lembrix)
  foreach(size 16 22 24)
    lembrix_picture(tray/${picture} ${size} ${size} tray/${picture}-${size})
  endforeach()
endforeach()
lembrix_picture(tray/lembrix 64 64 tray/lembrix-64 1)
lembrix_picture(tray/lembrix 128 128 tray/lembrix-128 1)
lembrix_picture(tray/lembrix 30 30 tray/lembrix-icon30)

# The 2x twins in a block of their own: reading a picture maps the pages
# around it as well, which on a 1x screen would bring in twins never drawn.
qt_add_resources(lembrix_core pictures PREFIX / BASE ${LEMBRIX_PICTURE_DIR}
  FILES ${LEMBRIX_PICTURES} OPTIONS --no-compress)
qt_add_resources(lembrix_core picture_twins PREFIX / BASE ${LEMBRIX_PICTURE_DIR}
  FILES ${LEMBRIX_PICTURE_TWINS} OPTIONS --no-compress)
