"""The regular printers of the results file: each prints a heading (after
its prefix) and then every member of its structure, in the schema's order,
as the prefix and a labelled line. A member's label is made from its name
("continueButtonTitle" gives "   Continue Button Title:") unless `labels`
names it; `heading` may be empty (the members alone, for the parts of a
field limit, which print under the limit's own heading). `kinds` prints a
member in a form of its own (NumberList: the leading nonzero numbers of a
fixed array, ", " between them; CommandText: an SQL or process text, its
password part masked); `child` None prints a qualifier under the
printer's own prefix rather than a child prefix."""

ROWS = [
    # The menus whose items come from the server.
    dict(type='KQCharMenuQueryStruct', function='PrintCharMenuQueryStruct',
         heading='Char Menu Query Struct:', child=None, kinds={'labelField': 'NumberList'},
         labels={'schema': '   Schema name:', 'server': '   Server name:',
                 'labelField': '   Label Field Id:', 'valueField': '   Value Field Id:',
                 'sortOnLabel': '   Sort on Label:',
                 'sampleSchema': '   Sample Schema name:',
                 'sampleServer': '   Sample Server name:'}),
    dict(type='KQCharMenuSQLStruct', function='PrintCharMenuSQLStruct',
         heading='Char Menu SQL Struct:',
         kinds={'labelIndex': 'NumberList', 'sqlCommand': 'CommandText'},
         labels={'server': '   Server name:', 'sqlCommand': '   SQL Command:'}),
    dict(type='KQEntryListFieldStruct', function='PrintEntryListFieldStruct',
         heading='Entry List Field Struct:'),
    dict(type='KQExitGuideStruct', function='PrintExitGuideStruct',
         heading='Exit Guide Struct:', labels={'closeAll': '   Close All Windows:'}),
    dict(type='KQExitGuideStruct', function='PrintCloseWindowStruct',
         heading='Close Window Struct:', labels={'closeAll': '   Close All Windows:'}),
    dict(type='KQGotoGuideLabelStruct', function='PrintGotoGuideLabelStruct',
         heading='Goto Guide Label Struct:'),
    dict(type='KQWaitStruct', function='PrintWaitStruct', heading='Wait Struct:'),
    # The parts of field limits (an integer range is a pair of numbers).
    dict(type='KQCoordStruct', function='PrintIntegerLimits',
         labels={'x': '   Low Range :', 'y': '   High Range:'}),
    dict(type='KQRealLimitsStruct', function='PrintRealLimits',
         labels={'rangeLow': '   Low Range :', 'rangeHigh': '   High Range:'}),
    dict(type='KQDecimalLimitsStruct', function='PrintDecimalLimits',
         labels={'rangeLow': '   Low Range :', 'rangeHigh': '   High Range:'}),
    dict(type='KQDateLimitsStruct', function='PrintDateLimits',
         labels={'minDate': '   Minium Date :', 'maxDate': '   Maxium Date :'}),
    dict(type='KQColumnLimitsStruct', function='PrintColumnLimits',
         labels={'parent': '   Parent Table Field Id:', 'dataField': '   Data Field Id:',
                 'colLength': '   Length to Display:'}),
]
