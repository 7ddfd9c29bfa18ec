# Copies the asset directory into the bundle: cmake -DSOURCE=dir -DDESTINATION=dir -P copy_assets.cmake
# Every asset is refreshed from the source except the configuration file .env, which is copied only
# when the bundle has none: a deployment keeps its own keys there across rebuilds.
file(MAKE_DIRECTORY "${DESTINATION}")
file(GLOB_RECURSE assets RELATIVE "${SOURCE}" LIST_DIRECTORIES false "${SOURCE}/*")
foreach(asset IN LISTS assets)
  if(asset STREQUAL ".env" AND EXISTS "${DESTINATION}/.env")
    continue()
  endif()
  get_filename_component(folder "${DESTINATION}/${asset}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${SOURCE}/${asset}" "${DESTINATION}/${asset}" ONLY_IF_DIFFERENT)
endforeach()
