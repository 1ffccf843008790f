; A DOS program that follows a plan: SHARETST.COM reads PLAN.TXT from the
; current directory and does one thing per line, writing each line to LOG.TXT
; with " = " and the outcome (00, or the DOS error code in hex) behind it.
;
;   O mm NAME   open NAME with mode byte mm and keep the handle
;   T mm NAME   open NAME with mode byte mm, and close it again if it opened
;   R           read one byte through the kept handle
;   C           close the kept handle
;   S NAME      create NAME and close it: a signal to whoever waits for it
;   K NAME      the same, for a file of the test's (a create empties a file)
;   W NAME      wait until NAME exists
;   Q           end the program
;   E           end the emulator (dosemu2's INT E6h), or the program
;
; The same file serves as dosemu2's COMMAND.COM, the first program it runs.
        org 100h

start:
        mov ax, 3D00h           ; the plan, read-only
        mov dx, planName
        int 21h
        jc fail
        mov bx, ax
        mov ah, 3Fh
        mov cx, PLAN_SIZE - 1
        mov dx, plan
        int 21h
        jc fail
        mov di, plan
        add di, ax
        mov byte [di], 0
        mov ah, 3Eh
        int 21h
        mov ah, 3Ch             ; the log, made anew
        xor cx, cx
        mov dx, logName
        int 21h
        jc fail
        mov [logHandle], ax
        mov si, plan

nextLine:
        cmp byte [si], 0
        je quit
        cmp byte [si], 13
        je skipEnd
        cmp byte [si], 10
        je skipEnd
        mov [lineStart], si
        mov al, [si]
        mov [op], al
        inc si
        call skipBlanks
        ; A mode byte for O and T.
        mov al, [op]
        cmp al, 'O'
        je withMode
        cmp al, 'T'
        jne takeName
withMode:
        call hexByte
        mov [mode], al
        call skipBlanks
takeName:
        mov di, name
copyName:
        mov al, [si]
        cmp al, 13
        je nameDone
        cmp al, 10
        je nameDone
        or al, al
        je nameDone
        mov [di], al
        inc di
        inc si
        jmp copyName
nameDone:
        mov byte [di], 0
        mov [lineEnd], si
        call doOp
        call logLine
        jmp nextLine
skipEnd:
        inc si
        jmp nextLine

quit:
        mov byte [op], 'Q'
        jmp doQuit

fail:
        mov ax, 4C01h
        int 21h

; --- One line's deed: the outcome in AL (0 or the error code) ------------
doOp:
        mov al, [op]
        cmp al, 'O'
        je opOpen
        cmp al, 'T'
        je opTry
        cmp al, 'R'
        je opRead
        cmp al, 'C'
        je opClose
        cmp al, 'S'
        je opSignal
        cmp al, 'K'
        je opSignal
        cmp al, 'W'
        je opWait
        cmp al, 'Q'
        je doQuit
        cmp al, 'E'
        je doQuit
        mov al, 0FFh
        ret
opOpen:
        call openName
        jc outcome
        mov [handle], ax
        xor ax, ax
        ret
opTry:
        call openName
        jc outcome
closeNew:                       ; closes the handle in AX: a success
        mov bx, ax
        mov ah, 3Eh
        int 21h
        xor ax, ax
        ret
openName:
        mov ah, 3Dh
        mov al, [mode]
        mov dx, name
        int 21h
        ret
opRead:
        mov ah, 3Fh
        mov bx, [handle]
        mov cx, 1
        mov dx, byteRead
        int 21h
        jc outcome
        xor ax, ax
        ret
opClose:
        mov ah, 3Eh
        mov bx, [handle]
        int 21h
        jc outcome
        xor ax, ax
        ret
opSignal:
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc outcome
        jmp closeNew
opWait:
        mov ah, 4Eh
        xor cx, cx
        mov dx, name
        int 21h
        jnc waited
        mov ax, 1680h           ; give the time slice back meanwhile
        int 2Fh
        jmp opWait
waited:
        xor ax, ax
        ret
outcome:
        ret

doQuit:
        mov ah, 3Eh
        mov bx, [logHandle]
        int 21h
        cmp byte [op], 'E'
        jne plainQuit
        mov ax, 0FFFFh
        xor bx, bx              ; dosemu2's exit status
        int 0E6h
plainQuit:
        mov ax, 4C00h
        int 21h

; --- The log line: the plan's line, " = ", the outcome in hex --------------
logLine:
        push si
        mov [result], al
        mov dx, [lineStart]
        mov cx, [lineEnd]
        sub cx, dx
        mov ah, 40h
        mov bx, [logHandle]
        int 21h
        mov al, [result]
        mov ah, al
        shr ah, 4
        and al, 0Fh
        call hexDigit
        mov [outcomeText + 4], al
        mov al, ah
        call hexDigit
        mov [outcomeText + 3], al
        mov ah, 40h
        mov bx, [logHandle]
        mov cx, OUTCOME_SIZE
        mov dx, outcomeText
        int 21h
        pop si
        ret

hexDigit:                       ; AL 0..15 to its digit
        add al, '0'
        cmp al, '9'
        jbe .done
        add al, 'A' - '9' - 1
.done:
        ret

skipBlanks:
        cmp byte [si], ' '
        jne .done
        inc si
        jmp skipBlanks
.done:
        ret

hexByte:                        ; two hex digits at SI to AL
        call hexNibble
        shl al, 4
        mov ah, al
        call hexNibble
        or al, ah
        ret
hexNibble:
        mov al, [si]
        inc si
        sub al, '0'
        cmp al, 9
        jbe .done
        and al, 0DFh            ; a letter, either case
        sub al, 'A' - '0' - 10
.done:
        ret

planName db "PLAN.TXT", 0
logName  db "LOG.TXT", 0
outcomeText db " = 00", 13, 10
OUTCOME_SIZE equ $ - outcomeText
PLAN_SIZE equ 4096

section .bss
logHandle resw 1
handle    resw 1
lineStart resw 1
lineEnd   resw 1
op        resb 1
mode      resb 1
result    resb 1
byteRead  resb 1
name      resb 128
plan      resb PLAN_SIZE
