# The layers of the program, checked at every build: a library includes headers only of the
# libraries below it, so the link graph keeps showing the architecture.
#   gv_check_layer_includes()  -- call once every library target exists.
# The base libraries and the core's lower three name what they may include (a top-level folder,
# or a sub-folder such as engine/api); a new library folder is thus forbidden to them without an
# edit here. Each rule has a name, which a failure shows.
set(GV_LAYER_ALLOWED_foundation foundation)
set(GV_LAYER_RULE_foundation "foundation includes nothing of the program's other libraries")
set(GV_LAYER_ALLOWED_monitor foundation monitor)
set(GV_LAYER_RULE_monitor "monitor sits on foundation only")
set(GV_LAYER_ALLOWED_gvengine gvengine engine/api)
set(GV_LAYER_RULE_gvengine "gvengine knows only the engine's interfaces (engine/api)")
# The core: content at the bottom, the engine and the feeds beside each other on it, the host
# above them all.
set(GV_LAYER_ALLOWED_content foundation monitor engine/api content)
set(GV_LAYER_RULE_content "content sits on foundation, monitor and engine/api and knows no engine, feed or host")
set(GV_LAYER_ALLOWED_engine foundation monitor gvengine content engine)
set(GV_LAYER_RULE_engine "engine sits on content and knows no feed and no host")
set(GV_LAYER_ALLOWED_feeds foundation monitor content feeds)
set(GV_LAYER_RULE_feeds "feeds sit on content and know no engine and no host")
set(GV_LAYER_FORBIDDEN_app ui networks moderation team polls api obslink)
set(GV_LAYER_RULE_app "the host wires the core and knows no window, network feed, moderation, team store, poll, control API or OBS link")
# The text work of moderation is pure text: it knows no items, sources or windows.
set(GV_LAYER_ALLOWED_moderation_match foundation moderation/match)
set(GV_LAYER_RULE_moderation_match "moderation/match is pure text and knows no items, sources or windows")
# Moderation sits on the core; the main forms sit on it.
set(GV_LAYER_FORBIDDEN_moderation ui api team polls obslink)
set(GV_LAYER_RULE_moderation "moderation sits on the core, below the team store, the polls, the control API and the windows")
# The team store sits on the moderation, behind its store interface; the main forms sit on it.
set(GV_LAYER_FORBIDDEN_team ui api)
set(GV_LAYER_RULE_team "the team store sits on the moderation, below the control API and the windows")
# Polls sit on the chat feeds and the moderation, below the control API and the main forms.
set(GV_LAYER_FORBIDDEN_polls ui api)
set(GV_LAYER_RULE_polls "polls sit on the network feeds and the moderation, below the control API and the windows")
# The control API sits on the core and the moderation, below the main forms.
set(GV_LAYER_FORBIDDEN_api ui)
set(GV_LAYER_RULE_api "the control API sits below the windows")
# The OBS link sits on the core, below the main forms.
set(GV_LAYER_FORBIDDEN_obslink ui api moderation team polls networks)
set(GV_LAYER_RULE_obslink "the OBS link sits on the core, below the moderation, the control API and the windows")

function(gv_check_layer_includes)
  set(rules)
  foreach(library foundation monitor gvengine content engine feeds app moderation_match moderation team polls api obslink)
    if(NOT TARGET ${library})
      continue()
    endif()
    get_target_property(sources ${library} SOURCES)
    list(JOIN GV_LAYER_ALLOWED_${library} "," allowed)
    list(JOIN GV_LAYER_FORBIDDEN_${library} "," forbidden)
    list(APPEND rules "rule|${library}|${GV_LAYER_RULE_${library}}")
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
