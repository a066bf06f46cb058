# The layers of the program, checked at every build: a library includes headers only of the
# libraries below it, so the link graph keeps showing the architecture.
#   gv_check_layer_includes()  -- call once every library target exists.
# The base libraries name what they may include (a top-level folder, or a sub-folder such as
# engine/api); a new library folder is thus forbidden to them without an edit here. The core
# may include anything but the libraries above it (the main forms, the network feeds, the
# moderation).
set(GV_LAYER_ALLOWED_foundation foundation)
set(GV_LAYER_ALLOWED_monitor foundation monitor)
set(GV_LAYER_ALLOWED_gvengine gvengine engine/api)
set(GV_LAYER_FORBIDDEN_core ui networks moderation api obslink)
# The text work of moderation is pure text: it knows no items, sources or windows.
set(GV_LAYER_ALLOWED_moderation_match foundation moderation/match)
# Moderation sits on the core; the main forms sit on it.
set(GV_LAYER_FORBIDDEN_moderation ui api)
# The control API sits on the core and the moderation, below the main forms.
set(GV_LAYER_FORBIDDEN_api ui)
# The OBS link sits on the core, below the main forms.
set(GV_LAYER_FORBIDDEN_obslink ui api moderation networks)

function(gv_check_layer_includes)
  set(rules)
  foreach(library foundation monitor gvengine core moderation_match moderation api obslink)
    if(NOT TARGET ${library})
      continue()
    endif()
    get_target_property(sources ${library} SOURCES)
    list(JOIN GV_LAYER_ALLOWED_${library} "," allowed)
    list(JOIN GV_LAYER_FORBIDDEN_${library} "," forbidden)
    foreach(source IN LISTS sources)
      list(APPEND rules "${library}|${allowed}|${forbidden}|${source}")
    endforeach()
  endforeach()
  list(JOIN rules "\n" content)
  set(list_file ${PROJECT_BINARY_DIR}/layer-includes.txt)
  file(WRITE ${list_file} "${content}\n")
  add_custom_target(layer_includes ALL
                    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DLIST=${list_file}
                            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
                    COMMENT "Checking the includes across libraries" VERBATIM)
endfunction()
