# The fonts the tests use, and the fontconfig configuration that names only
# them (FONTCONFIG_FILE in every test's environment). Pictures the tests
# compare with were drawn with exactly these files; a machine with more
# fonts (a desktop) must give the same pixels and the same family choices.
# scripts/install-deps.sh installs the packages that hold them.
set(VOREL_TEST_FONT_FILES
  # fonts-dejavu-core
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
  # fonts-dejavu-extra
  /usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-BoldOblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Oblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-BoldItalic.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Italic.ttf
  # fonts-wqy-microhei: Chinese text
  /usr/share/fonts/truetype/wqy/wqy-microhei.ttc
  # fonts-noto-color-emoji
  /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf)

# Debian's stock rules as a fresh machine enables them (fontconfig's own and
# those of the font packages above), read from where those packages put them
# rather than from /etc/fonts/conf.d, which every other font package and the
# machine's owner may add to.
set(VOREL_TEST_FONT_RULES
  /usr/share/fontconfig/conf.avail/10-hinting-slight.conf
  /usr/share/fontconfig/conf.avail/10-scale-bitmap-fonts.conf
  /usr/share/fontconfig/conf.avail/10-yes-antialias.conf
  /usr/share/fontconfig/conf.avail/11-lcdfilter-default.conf
  /etc/fonts/conf.avail/20-unhint-small-dejavu-sans-mono.conf
  /etc/fonts/conf.avail/20-unhint-small-dejavu-sans.conf
  /etc/fonts/conf.avail/20-unhint-small-dejavu-serif.conf
  /usr/share/fontconfig/conf.avail/20-unhint-small-vera.conf
  /usr/share/fontconfig/conf.avail/30-metric-aliases.conf
  /usr/share/fontconfig/conf.avail/40-nonlatin.conf
  /usr/share/fontconfig/conf.avail/45-generic.conf
  /usr/share/fontconfig/conf.avail/45-latin.conf
  /usr/share/fontconfig/conf.avail/48-spacing.conf
  /usr/share/fontconfig/conf.avail/49-sansserif.conf
  /etc/fonts/conf.avail/57-dejavu-sans-mono.conf
  /etc/fonts/conf.avail/57-dejavu-sans.conf
  /etc/fonts/conf.avail/57-dejavu-serif.conf
  /usr/share/fontconfig/conf.avail/60-generic.conf
  /usr/share/fontconfig/conf.avail/60-latin.conf
  /usr/share/fontconfig/conf.avail/65-fonts-persian.conf
  /usr/share/fontconfig/conf.avail/65-nonlatin.conf
  /etc/fonts/conf.avail/65-wqy-microhei.conf
  /usr/share/fontconfig/conf.avail/69-unifont.conf
  /usr/share/fontconfig/conf.avail/70-no-bitmaps.conf
  /usr/share/fontconfig/conf.avail/80-delicious.conf
  /usr/share/fontconfig/conf.avail/90-synthetic.conf)

set(test_font_root "${CMAKE_CURRENT_BINARY_DIR}/fonts")
set(TEST_FONT_DIR "${test_font_root}/files")
set(TEST_FONT_CACHE_DIR "${test_font_root}/cache")
# Made anew at each configure, so a file taken off the list goes too.
file(REMOVE_RECURSE "${TEST_FONT_DIR}")
file(MAKE_DIRECTORY "${TEST_FONT_DIR}")
foreach(font ${VOREL_TEST_FONT_FILES})
  if(NOT EXISTS "${font}")
    message(FATAL_ERROR "The tests' font ${font} is missing (scripts/install-deps.sh installs it)")
  endif()
  get_filename_component(font_name "${font}" NAME)
  file(CREATE_LINK "${font}" "${TEST_FONT_DIR}/${font_name}" SYMBOLIC)
endforeach()
set(TEST_FONT_RULES "")
foreach(rules ${VOREL_TEST_FONT_RULES})
  if(NOT EXISTS "${rules}")
    message(FATAL_ERROR "The tests' font rules ${rules} are missing (scripts/install-deps.sh installs them)")
  endif()
  string(APPEND TEST_FONT_RULES "  <include>${rules}</include>\n")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/fonts.conf.in" "${test_font_root}/fonts.conf" @ONLY)
set(VOREL_TEST_FONTCONFIG_FILE "${test_font_root}/fonts.conf")
