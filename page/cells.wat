;; The cells drawn into the picture's pixels, at one pixel a font pixel. Compiled code keeps the
;; cost of a whole screen steady from the first picture on, where a script's loop waits for the
;; engine to optimise it (and falls back whenever it meets a case it had not seen).
;;
;; The screen's cells are kept here, and what goes over all of them is done here too: a
;; one-colour run taken into them, and a row made the UTF-16 units of its text.
;;
;; The memory, filled and read by cells.js:
;;   0       the 2 000 cells: glyph code, attribute
;;   4096    the font: 16 rows of 8 bits a glyph, the leftmost bit highest
;;   8192    the 16 colours as the canvas's 32-bit pixels
;;   12288   a one-colour run's glyph codes, as they came
;;   16384   the UTF-16 unit of each glyph code
;;   16896   a row's 80 units
;;   65536   the picture's 720 x 400 pixels, row by row
(module
  (memory (export "memory") 19)

  (global $cellsAt (export "cellsAt") i32 (i32.const 0))
  (global $fontAt (export "fontAt") i32 (i32.const 4096))
  (global $paletteAt (export "paletteAt") i32 (i32.const 8192))
  (global $pixelsAt (export "pixelsAt") i32 (i32.const 65536))
  (global $glyphsAt (export "glyphsAt") i32 (i32.const 12288))
  (global $unitTableAt (export "unitTableAt") i32 (i32.const 16384))
  (global $unitsAt (export "unitsAt") i32 (i32.const 16896))

  ;; The `count` glyph codes at glyphsAt into cells `first` on, each with the attribute: a cell
  ;; is stored as the 16 bits glyph | attribute << 8 (the memory is little-endian). A run past
  ;; the last cell changes nothing.
  (func (export "takeOneColour") (param $first i32) (param $count i32) (param $attribute i32)
    (local $index i32) (local $high i32)
    (if (i32.gt_u (i32.add (local.get $first) (local.get $count)) (i32.const 2000))
      (then (return)))
    (local.set $high (i32.shl (i32.and (local.get $attribute) (i32.const 255)) (i32.const 8)))
    (block $done
      (loop $cell
        (br_if $done (i32.ge_u (local.get $index) (local.get $count)))
        (i32.store16
          (i32.add (global.get $cellsAt)
                   (i32.shl (i32.add (local.get $first) (local.get $index)) (i32.const 1)))
          (i32.or (local.get $high)
                  (i32.load8_u (i32.add (global.get $glyphsAt) (local.get $index)))))
        (local.set $index (i32.add (local.get $index) (i32.const 1)))
        (br $cell))))

  ;; The row's 80 glyph codes as UTF-16 units (by the table at unitTableAt) at unitsAt; gives
  ;; how many there are without the trailing spaces. A row past the last gives none.
  (func (export "rowUnits") (param $row i32) (result i32)
    (local $cell i32) (local $column i32) (local $unit i32) (local $end i32)
    (if (i32.ge_u (local.get $row) (i32.const 25)) (then (return (i32.const 0))))
    (local.set $cell (i32.add (global.get $cellsAt) (i32.mul (local.get $row) (i32.const 160))))
    (loop $columns
      (local.set $unit
        (i32.load16_u
          (i32.add (global.get $unitTableAt)
            (i32.shl
              (i32.load8_u (i32.add (local.get $cell) (i32.shl (local.get $column) (i32.const 1))))
              (i32.const 1)))))
      (i32.store16 (i32.add (global.get $unitsAt) (i32.shl (local.get $column) (i32.const 1)))
                   (local.get $unit))
      (local.set $column (i32.add (local.get $column) (i32.const 1)))
      (if (i32.ne (local.get $unit) (i32.const 0x20)) (then (local.set $end (local.get $column))))
      (br_if $columns (i32.lt_u (local.get $column) (i32.const 80))))
    (local.get $end))

  ;; Cells `first` to `end` (not included); `hiding` is 1 while blinking cells are hidden (shown
  ;; as spaces). The line-drawing codes 192 to 223 repeat their eighth column in the ninth.
  (func (export "drawCells") (param $first i32) (param $end i32) (param $hiding i32)
    (local $index i32) (local $attribute i32) (local $glyph i32) (local $background i32)
    (local $difference i32) (local $ninth i32) (local $at i32) (local $row i32) (local $bits i32)
    (local $column i32)
    (local.set $index (local.get $first))
    (block $done
      (loop $cell
        (br_if $done (i32.ge_u (local.get $index) (local.get $end)))
        (local.set $glyph
          (i32.load8_u (i32.add (global.get $cellsAt) (i32.shl (local.get $index) (i32.const 1)))))
        (local.set $attribute
          (i32.load8_u offset=1
            (i32.add (global.get $cellsAt) (i32.shl (local.get $index) (i32.const 1)))))
        (if (i32.and (i32.shr_u (local.get $attribute) (i32.const 7)) (local.get $hiding))
          (then (local.set $glyph (i32.const 0x20))))
        (local.set $background
          (call $colour (i32.and (i32.shr_u (local.get $attribute) (i32.const 4)) (i32.const 7))))
        (local.set $difference
          (i32.xor (local.get $background)
                   (call $colour (i32.and (local.get $attribute) (i32.const 15)))))
        (local.set $ninth (i32.lt_u (i32.sub (local.get $glyph) (i32.const 192)) (i32.const 32)))
        ;; The cell's top left pixel: 16 rows of 720 pixels a text row, 9 pixels a column.
        (local.set $at
          (i32.add (global.get $pixelsAt)
            (i32.shl
              (i32.add (i32.mul (i32.div_u (local.get $index) (i32.const 80)) (i32.const 11520))
                       (i32.mul (i32.rem_u (local.get $index) (i32.const 80)) (i32.const 9)))
              (i32.const 2))))
        (local.set $row (i32.const 0))
        (loop $rows
          (local.set $bits
            (i32.load8_u
              (i32.add (global.get $fontAt)
                       (i32.add (i32.shl (local.get $glyph) (i32.const 4)) (local.get $row)))))
          ;; A pixel is the background xor the difference where its bit is lit (the mask all ones),
          ;; with no branch. The ninth column first, from the eighth's bit, then the eight from the
          ;; highest bit, each in turn shifted to the top and spread by an arithmetic shift.
          (i32.store offset=32 (local.get $at)
            (i32.xor (local.get $background)
              (i32.and (local.get $difference)
                       (i32.sub (i32.const 0) (i32.and (local.get $bits) (local.get $ninth))))))
          (local.set $bits (i32.shl (local.get $bits) (i32.const 24)))
          (local.set $column (i32.const 0))
          (loop $columns
            (i32.store (i32.add (local.get $at) (i32.shl (local.get $column) (i32.const 2)))
              (i32.xor (local.get $background)
                (i32.and (local.get $difference) (i32.shr_s (local.get $bits) (i32.const 31)))))
            (local.set $bits (i32.shl (local.get $bits) (i32.const 1)))
            (local.set $column (i32.add (local.get $column) (i32.const 1)))
            (br_if $columns (i32.lt_u (local.get $column) (i32.const 8))))
          (local.set $at (i32.add (local.get $at) (i32.const 2880)))
          (local.set $row (i32.add (local.get $row) (i32.const 1)))
          (br_if $rows (i32.lt_u (local.get $row) (i32.const 16))))
        (local.set $index (i32.add (local.get $index) (i32.const 1)))
        (br $cell))))

  (func $colour (param $number i32) (result i32)
    (i32.load (i32.add (global.get $paletteAt) (i32.shl (local.get $number) (i32.const 2))))))
