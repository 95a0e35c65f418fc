$PBExportHeader$w_main.srw
$PBExportComments$Main window
forward
global type w_main from w_base
end type
end forward

global type w_main from w_base
end type
global w_main w_main
