# Run by `cmake --install` (component documents), after every other file of
# the component: writes Docs/tamberlo/SHA256SUMS in the install tree, one
# line "HASH  PATH" (sha256sum's format) for each of our files in it, by its
# path from the tree's root, in sorted order: the modules, the host
# programs, the include file, the documents and the example, whichever
# builds' are there. `sha256sum -c Docs/tamberlo/SHA256SUMS` in the tree
# checks them.
set(tree "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(sums Docs/tamberlo/SHA256SUMS)
file(GLOB_RECURSE files RELATIVE "${tree}"
     "${tree}/Plugins/*/tamberlo.dll" "${tree}/Bin/tamberlo/*" "${tree}/Include/tamberlo.nsh"
     "${tree}/Docs/tamberlo/*" "${tree}/Examples/tamberlo/*")
list(REMOVE_ITEM files ${sums})
list(SORT files)
set(lines "")
foreach(file IN LISTS files)
  file(SHA256 "${tree}/${file}" hash)
  string(APPEND lines "${hash}  ${file}\n")
endforeach()
message(STATUS "Installing: ${tree}/${sums}")
file(WRITE "${tree}/${sums}" "${lines}")
