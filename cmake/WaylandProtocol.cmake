# Client code for a Wayland protocol, generated from its description by wayland-scanner:
# wayland_protocol_sources(VAR NAME XML) adds NAME-client-protocol.h and NAME-protocol.c,
# in the current build folder's protocols/, to the list VAR.
function(wayland_protocol_sources var name xml)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/protocols)
  file(MAKE_DIRECTORY ${generated})
  add_custom_command(
    OUTPUT ${generated}/${name}-client-protocol.h ${generated}/${name}-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${generated}/${name}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${generated}/${name}-protocol.c
    DEPENDS ${xml} VERBATIM)
  set(${var} ${${var}} ${generated}/${name}-client-protocol.h ${generated}/${name}-protocol.c
      PARENT_SCOPE)
endfunction()
