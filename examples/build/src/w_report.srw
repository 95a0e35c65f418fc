$PBExportHeader$w_report.srw
$PBExportComments$Report window: inherits the common window
forward
global type w_report from w_base
end type
type dw_orders from datawindow within w_report
end type
end forward

global type w_report from w_base
string title = "Shop - orders report"
dw_orders dw_orders
end type
global w_report w_report

on w_report.create
int iCurrent
call super::create
this.dw_orders=create dw_orders
end on

on w_report.destroy
call super::destroy
destroy(this.dw_orders)
end on

type dw_orders from datawindow within w_report
integer width = 2300
integer height = 1400
string dataobject = "d_orders"
end type
