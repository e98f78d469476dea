# The Ed25519 public key that every downloaded updater must be signed with, built into the
# program. A release build names the maker's key; the test key, whose private half lies in
# tools/update-test-key/, is only taken when the build asks for it by name, so that no build
# meant for users trusts updaters anyone can sign.
#   Release:     -DVELMARO_UPDATE_PUBLIC_KEY=/pfad/release.pem
#   Development: -DVELMARO_USE_TEST_UPDATE_KEY=ON
# Sets VELMARO_UPDATE_KEY_PEM (the key's text) and VELMARO_UPDATE_KEY_IS_TEST_KEY.
option(VELMARO_USE_TEST_UPDATE_KEY
       "Build with the repository's test update key (development and tests only; no packages)"
       OFF)
set(VELMARO_UPDATE_PUBLIC_KEY "" CACHE FILEPATH
    "PEM file with the Ed25519 public key that signs downloaded updaters (release key)")

set(velmaro_test_update_key "${CMAKE_CURRENT_LIST_DIR}/../tools/update-test-key/public.pem")
file(READ "${velmaro_test_update_key}" velmaro_test_update_key_pem)

if(VELMARO_UPDATE_PUBLIC_KEY STREQUAL "")
  if(NOT VELMARO_USE_TEST_UPDATE_KEY)
    message(FATAL_ERROR
      "Kein Schlüssel für Updates angegeben. Ein Release-Build nennt den öffentlichen "
      "Schlüssel des Herstellers: -DVELMARO_UPDATE_PUBLIC_KEY=/pfad/release.pem. "
      "Entwicklung und Tests bauen ausdrücklich mit dem Testschlüssel: "
      "-DVELMARO_USE_TEST_UPDATE_KEY=ON (damit lassen sich keine Pakete bauen).")
  endif()
  set(velmaro_update_key_file "${velmaro_test_update_key}")
else()
  set(velmaro_update_key_file "${VELMARO_UPDATE_PUBLIC_KEY}")
endif()

if(NOT EXISTS "${velmaro_update_key_file}" OR IS_DIRECTORY "${velmaro_update_key_file}")
  message(FATAL_ERROR
    "Der Schlüssel für Updates „${velmaro_update_key_file}“ (VELMARO_UPDATE_PUBLIC_KEY) "
    "existiert nicht.")
endif()
file(READ "${velmaro_update_key_file}" VELMARO_UPDATE_KEY_PEM)
if(NOT VELMARO_UPDATE_KEY_PEM MATCHES "-----BEGIN PUBLIC KEY-----")
  message(FATAL_ERROR
    "„${velmaro_update_key_file}“ (VELMARO_UPDATE_PUBLIC_KEY) ist kein öffentlicher Schlüssel "
    "im PEM-Format (-----BEGIN PUBLIC KEY-----).")
endif()

# The test key by another path counts as the test key: an older build folder still names it.
string(STRIP "${VELMARO_UPDATE_KEY_PEM}" velmaro_key_stripped)
string(STRIP "${velmaro_test_update_key_pem}" velmaro_test_key_stripped)
if(velmaro_key_stripped STREQUAL velmaro_test_key_stripped)
  set(VELMARO_UPDATE_KEY_IS_TEST_KEY ON)
else()
  set(VELMARO_UPDATE_KEY_IS_TEST_KEY OFF)
endif()

if(VELMARO_UPDATE_KEY_IS_TEST_KEY AND NOT VELMARO_USE_TEST_UPDATE_KEY)
  message(FATAL_ERROR
    "VELMARO_UPDATE_PUBLIC_KEY nennt den Testschlüssel aus tools/update-test-key/, dessen "
    "privater Teil öffentlich ist. Ein Release-Build braucht den Schlüssel des Herstellers; "
    "für Entwicklung und Tests -DVELMARO_USE_TEST_UPDATE_KEY=ON setzen.")
endif()
if(VELMARO_USE_TEST_UPDATE_KEY AND NOT VELMARO_UPDATE_KEY_IS_TEST_KEY)
  message(FATAL_ERROR
    "VELMARO_USE_TEST_UPDATE_KEY=ON und zugleich ein anderer Schlüssel in "
    "VELMARO_UPDATE_PUBLIC_KEY: nur eines von beiden angeben.")
endif()
if(VELMARO_UPDATE_KEY_IS_TEST_KEY)
  message(STATUS "Updates: Testschlüssel eingebaut (nur für Entwicklung und Tests, keine Pakete)")
else()
  message(STATUS "Updates: Schlüssel aus ${velmaro_update_key_file}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${velmaro_update_key_file}")
