# Warnings and sanitizers for every target of the tree.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(LUM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Qt's moc, uic and rcc run where a target asks for them.
set(CMAKE_AUTOMOC OFF)
set(CMAKE_AUTOUIC OFF)
set(CMAKE_AUTORCC OFF)
