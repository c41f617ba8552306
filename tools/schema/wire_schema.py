"""Every wire type, in one list, with the constants the public header
declares. Each module holds the types of one area; order within a module
does not matter (the generator sorts declarations by dependency)."""
import types_basic
import records_shared
import types_expression
import types_qualifier_assign
import types_access
import records_first_contact
import types_workflow_actions
import types_limits_menus
import records_name_args
import records_tasks
import records_char_menus
import records_multi_schema
import records_shared_results
import records_views
import records_alerts_menus
import records_images_debugger
import records_filters
import records_escalations
import records_server_admin
import records_support_users
import records_forms
import records_fields
import records_active_links
import records_containers
import records_entries
import records_entry_services

MODULES = [types_basic, types_expression, types_qualifier_assign, types_access, records_shared, records_first_contact,
           types_workflow_actions, types_limits_menus,
           records_name_args,
           records_shared_results]
MODULES += [records_views]
MODULES += [records_tasks, records_char_menus, records_multi_schema]
MODULES += [records_alerts_menus]
MODULES += [records_images_debugger]
MODULES += [records_filters, records_escalations]
MODULES += [records_server_admin]
MODULES += [records_support_users]
MODULES += [records_forms, records_fields]
MODULES += [records_active_links, records_containers]
MODULES += [records_entries, records_entry_services]

TYPES = [t for m in MODULES for t in m.TYPES]
CONSTANTS = [c for m in MODULES for c in getattr(m, 'CONSTANTS', [])]
