$PBExportHeader$w_main.srw
$PBExportComments$Main window: inherits the common window
forward
global type w_main from w_base
end type
end forward

global type w_main from w_base
string title = "Shop - orders"
string menuname = "m_main"
end type
global w_main w_main

on w_main.create
int iCurrent
call super::create
if this.MenuName = "m_main" then this.MenuID = create m_main
end on

on w_main.destroy
call super::destroy
if IsValid(MenuID) then destroy(MenuID)
end on
