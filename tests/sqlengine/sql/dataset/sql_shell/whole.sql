-- With --whole the text is one query: the last statement's rows show.
-- args: --whole --load dbf={dir}dbf.dbf
-- exit: 0
select shif from dbf where ob_pvalue = 5;;
select 'last', ob_pvalue from dbf where ob_pvalue = 7;
